/*
 * Checks the table that ties program functions to key codes, and the record of which keys are
 * held. The file tests write a keyboard.dat into a temporary directory, point the global
 * Vsk::data_dir at it and read it back through readConfig. The held-key tests work on key_down_
 * directly or through setKeyState, then ask isDown. Codes are decimal sums: 1000000 stands for
 * Control, 100000 for Command and 10000 for Shift, added to the key's own number, so 1000097 is
 * Control+a. The last test reads the demo data and compares its bindings with the codes
 * Nyx::keyCode can produce.
 */
#include "VskKeyboard.h"

#include <climits>
#include <set>
#include <string>

#include <SDL2/SDL_keyboard.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "NyxKeyCodes.h"
#include "TestSupport.h"
#include "VskDataDir.h"

using Function = VskKeyboard::Function;
using ::testing::HasSubstr;

namespace {

// Points Vsk::data_dir at a directory for one scope.
class ScopedDataDir {
public:
    // The old value is copied before the global is overwritten, and the destructor puts it back
    // even when a failed ASSERT leaves the test early.
    explicit ScopedDataDir(std::string const& dir) : saved_(Vsk::data_dir) { Vsk::data_dir = dir; }
    ~ScopedDataDir() { Vsk::data_dir = saved_; }

private:
    std::string saved_;
};

// Every function but f is unbound.
::testing::AssertionResult onlyBound(VskKeyboard const& kb, Function f) {
    // Stops at the first stray binding and names it, so a failing row shows which function was
    // bound by mistake.
    for (int i = 0; i < VskKeyboard::num_functions; ++i) {
        auto const g = static_cast<Function>(i);
        if (g != f && kb.binding(g) != VskKeyboard::unbound_code)
            return ::testing::AssertionFailure() << VskKeyboard::functionName(g) << " = " << kb.binding(g);
    }
    return ::testing::AssertionSuccess();
}

}  // namespace

TEST(VskKeyboard, ReadsOneBindingPerLineByTheLinesFirstWord) {
    struct Case {
        char const* text;
        Function f;
        int code;
    };
    // A code of -1 means that the text leaves the function without a key. When a function occurs
    // twice, the later line wins, so 103 followed by 104 gives 104.
    Case const cases[] = {
        {"gear = 103\n", Function::gear, 103},
        {"gear= 103\n", Function::gear, -1},  // the name needs a blank before "="
        {"gear = g\n", Function::gear, 0},    // a value without digits
        {"gear =\n", Function::gear, -1},
        {"gear =   \n", Function::gear, -1},
        {"gear = 103\ngear = 104\n", Function::gear, 104},
        {"gear = -1\n", Function::gear, -1},
        {"gear = +8\n", Function::gear, 8},
        {"  gear = 9\n", Function::gear, 9},
        {"# gear = 5\n\n", Function::gear, -1},
        {"gears = 5\n", Function::gear, -1},
        {"geared gear = 5\n", Function::gear, -1},
        // A function named in the value or a comment binds nothing.
        {"gear = 103 # not pause here\n", Function::gear, 103},
        {"auto_speed_cmd = 5\n", Function::auto_speed_cmd, 5},
        {"speed_cmd = 6\n", Function::speed_cmd, 6},
        {"set_comm_frq_key = 1001001\n", Function::set_comm_frq_key, 1001001},
        {"nonsense = 5\nmore nonsense\n", Function::gear, -1},
    };
    for (Case const& c : cases) {
        vttest::TempDir dir;
        dir.write("keyboard.dat", c.text);
        ScopedDataDir data(dir.path());
        // A new keyboard for each row keeps a binding from one text from satisfying the next.
        VskKeyboard kb;
        ASSERT_TRUE(kb.readConfig("keyboard.dat")) << c.text;
        EXPECT_EQ(kb.binding(c.f), c.code) << c.text;
        EXPECT_TRUE(onlyBound(kb, c.f)) << c.text;
    }
}

TEST(VskKeyboard, NegativeCodesAreRefusedAndKeepTheEarlierBinding) {
    // Down to the reader's clamp at INT_MIN, where isDown's modifier
    // arithmetic would overflow.
    for (char const* value : {"-2", "-1000000", "-2147483000", "-2147483648", "-99999999999"}) {
        vttest::TempDir dir;
        // The good line before the bad one shows that the old binding survives, and the pause line
        // after it shows that reading goes on.
        dir.write("keyboard.dat", std::string("gear = 103\ngear = ") + value + "\npause = 80\n");
        ScopedDataDir data(dir.path());
        VskKeyboard kb;
        vttest::StderrCapture err;
        ASSERT_TRUE(kb.readConfig("keyboard.dat"));
        std::string const text = err.text();
        EXPECT_EQ(kb.binding(Function::gear), 103) << value;
        EXPECT_EQ(kb.binding(Function::pause), 80) << value;
        EXPECT_THAT(text, HasSubstr("[warning]: keyboard file")) << value;
        // Only the minus sign is matched, which leaves open how a clamped number is printed.
        EXPECT_THAT(text, HasSubstr("gear = -")) << value;
    }
}

TEST(VskKeyboard, FollowsIncludeLines) {
    vttest::TempDir dir;
    dir.write("keys/more.dat", "pause = 80\n");
    // The include sits between two bindings, so help = 1001 is bound only if reading resumes in
    // the outer file afterwards.
    dir.write("keyboard.dat", "gear = 103\ninclude = keys/more.dat\nhelp = 1001\n");
    ScopedDataDir data(dir.path());
    VskKeyboard kb;
    vttest::StderrCapture err;  // the reader names the files it includes
    ASSERT_TRUE(kb.readConfig("keyboard.dat"));
    EXPECT_EQ(kb.binding(Function::gear), 103);
    EXPECT_EQ(kb.binding(Function::pause), 80);
    EXPECT_EQ(kb.binding(Function::help), 1001);
}

TEST(VskKeyboard, MissingFileSaysSoOnStandardErrorAndKeepsTheBindings) {
    vttest::TempDir dir;
    ScopedDataDir data(dir.path());
    VskKeyboard kb;
    kb.setBinding(Function::gear, 103);
    vttest::StderrCapture err;
    EXPECT_FALSE(kb.readConfig("keyboard.dat"));
    // The whole text is compared, so any extra output on standard error fails the test too.
    EXPECT_EQ(err.text(), "couldn't open keyboard file \"" + dir.path() + "/keyboard.dat\"\n");
    EXPECT_EQ(kb.binding(Function::gear), 103);
}

TEST(VskKeyboard, NamesAndFunctionsMatch) {
    // A function added to or removed from the enum changes this count, and the number has to be
    // updated with it.
    EXPECT_EQ(VskKeyboard::num_functions, 132);
    EXPECT_STREQ(VskKeyboard::functionName(Function::pause), "pause");
    EXPECT_STREQ(VskKeyboard::functionName(Function::set_comm_frq_key), "set_comm_frq_key");
    Function f{};
    ASSERT_TRUE(VskKeyboard::functionByName("free_flight_view", f));
    EXPECT_EQ(f, Function::free_flight_view);
    // A name that is merely the beginning of a longer one must not match.
    EXPECT_FALSE(VskKeyboard::functionByName("free_flight", f));
}

TEST(VskKeyboard, HeldKeysNeedTheirModifierEntries) {
    VskKeyboard kb;
    EXPECT_FALSE(kb.isDown(97));

    // Control+a: the code alone is not enough.
    kb.key_down_[1000097] = true;
    // A missing Control entry counts as up, just like the false entry set in the next step.
    EXPECT_FALSE(kb.isDown(1000097));
    kb.key_down_[1000000] = false;
    EXPECT_FALSE(kb.isDown(1000097));
    kb.key_down_[1000000] = true;
    EXPECT_TRUE(kb.isDown(1000097));

    // Codes without Control are looked up alone.
    kb.key_down_[111001] = true;
    // 111001 is Command+Shift+F1: 100000 + 10000 + 1001. Neither 100000 nor 10000 has been set at
    // this point, yet the key counts as down.
    EXPECT_TRUE(kb.isDown(111001));
    kb.key_down_[100097] = true;
    EXPECT_TRUE(kb.isDown(100097));

    // Codes no key sends are up, at the ends of the range too.
    for (int code : {INT_MIN, INT_MIN + 1, -1, INT_MAX}) EXPECT_FALSE(kb.isDown(code)) << code;
    // With an entry of its own even this code reads as down, so the lookup does not turn away
    // extreme values.
    kb.key_down_[INT_MIN] = true;
    EXPECT_TRUE(kb.isDown(INT_MIN));

    // Control+Shift+F1 checks only the Control entry.
    kb.key_down_[1011001] = true;
    // The Control entry is still true from above, and the unset 10000 entry for Shift makes no
    // difference here.
    EXPECT_TRUE(kb.isDown(1011001));
    // Control+Command+Shift+F1 needs all three.
    kb.key_down_[1111001] = true;
    // Control is already set, so Command and Shift are what is missing. They are added one at a
    // time to show that each is required.
    EXPECT_FALSE(kb.isDown(1111001));
    kb.key_down_[100000] = true;
    EXPECT_FALSE(kb.isDown(1111001));
    kb.key_down_[10000] = true;
    EXPECT_TRUE(kb.isDown(1111001));
}

TEST(VskKeyboard, KeyStateWritesTheModifierEntriesOfCombinedCodes) {
    VskKeyboard kb;
    // One call has to write four entries: the full code and the three modifiers that isDown looks
    // up for it.
    kb.setKeyState(1111001, true);
    EXPECT_TRUE(kb.isDown(1111001));
    EXPECT_TRUE(kb.key_down_[1000000]);
    EXPECT_TRUE(kb.key_down_[100000]);
    EXPECT_TRUE(kb.key_down_[10000]);

    // Releasing any Control combination clears the Control entry.
    kb.setKeyState(1000097, true);
    // 1000098 was not pressed before. Its release still clears entry 1000000, which the two other
    // Control combinations depend on, so both read as up.
    kb.setKeyState(1000098, false);
    EXPECT_FALSE(kb.isDown(1000097));
    EXPECT_FALSE(kb.isDown(1111001));

    // Plain and Command codes touch no modifier entry.
    VskKeyboard plain;
    plain.setKeyState(97, true);
    plain.setKeyState(200097, true);
    plain.setKeyState(11001, true);
    // Three calls leave exactly three entries. 11001 contains Shift, but without Control no entry
    // for 10000 is added.
    EXPECT_EQ(plain.key_down_.size(), 3u);
    plain.setKeyState(97, false);
    EXPECT_FALSE(plain.isDown(97));
    EXPECT_TRUE(plain.isDown(200097));
}

TEST(VskKeyboard, DemoDataBindsEveryFunctionToItsOwnReachableKey) {
    // The repository's demo data directory.
    ScopedDataDir data(VT_SOURCE_DIR "/data");
    VskKeyboard kb;
    ASSERT_TRUE(kb.readConfig("keyboard.dat"));

    // Every code a key of the table can send with the usual modifiers.
    std::set<int> reachable;
    std::set<int> syms{SDLK_F1, SDLK_F2, SDLK_F3, SDLK_F4, SDLK_F5, SDLK_F6, SDLK_F7, SDLK_F8, SDLK_F9,
                       SDLK_F10, SDLK_LEFT, SDLK_UP, SDLK_RIGHT, SDLK_DOWN, SDLK_PAGEUP, SDLK_PAGEDOWN,
                       SDLK_HOME, SDLK_END, SDLK_RETURN, SDLK_TAB, SDLK_ESCAPE, SDLK_BACKSPACE};
    // Adds the printable ASCII characters, from space (32) to tilde (126).
    for (int c = 32; c < 127; ++c) syms.insert(c);
    // One modifier set per pass. A binding that needs another combination, such as Control with
    // Alt, counts as unreachable unless its code coincides with one from these sets.
    int const mods[] = {KMOD_NONE, KMOD_LSHIFT, KMOD_LCTRL, KMOD_LCTRL | KMOD_LSHIFT, KMOD_LALT, KMOD_LGUI};
    for (int sym : syms)
        for (int mod : mods) reachable.insert(Nyx::keyCode(sym, mod));

    std::set<int> used;
    for (int i = 0; i < VskKeyboard::num_functions; ++i) {
        auto const f = static_cast<Function>(i);
        int const code = kb.binding(f);
        EXPECT_NE(code, VskKeyboard::unbound_code) << VskKeyboard::functionName(f);
        EXPECT_TRUE(reachable.count(code)) << VskKeyboard::functionName(f) << " = " << code;
        // insert reports false when an earlier function already claimed the code, so the message
        // names the later of the two.
        EXPECT_TRUE(used.insert(code).second) << VskKeyboard::functionName(f) << " shares " << code;
    }
    EXPECT_EQ(kb.binding(Function::gear), 'g');
    EXPECT_EQ(kb.binding(Function::pause), 'p');
}
