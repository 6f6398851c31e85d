/*
 * Tables of cases check how SDL key symbols with modifier bits, and SDL mouse buttons, turn into
 * the integer codes the program uses. The functions take plain numbers and return plain numbers,
 * so no window or event is needed. Key codes combine a base code with decimal offsets for
 * modifiers, while mouse codes are small numbers that the modifiers can switch.
 */
#include "NyxKeyCodes.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_mouse.h>

#include <gtest/gtest.h>

namespace {

// One row of the key table; the text in what is printed when the row fails.
struct KeyCase {
    char const* what;
    int sym;
    int mod;
    int code;
};

}  // namespace

TEST(NyxKeyCodes, KeysAndModifiersGiveTheSchemesCodes) {
    // Super adds 1000000, Ctrl and Alt add 100000 each, and Shift adds 10000 on special keys only:
    // Super+Shift+F1 is 1000000 + 10000 + 1001 = 1011001, and Ctrl+Alt+a is 200000 + 97. On
    // character keys Shift picks another character instead, so Shift+a is 65. Super turns a letter
    // into its control character, the low five bits: 97 becomes 1, giving 1000001. Characters
    // above 0xFF keep their low byte, 0x0431 giving 0x31.
    KeyCase const cases[] = {
        {"a", SDLK_a, KMOD_NONE, 97},
        {"Shift+a: a capital, no offset", SDLK_a, KMOD_LSHIFT, 65},
        {"Caps Lock+a", SDLK_a, KMOD_CAPS, 65},
        {"Caps Lock+1 stays a digit", SDLK_1, KMOD_CAPS, '1'},
        {"Shift+1 (US layout)", SDLK_1, KMOD_RSHIFT, '!'},
        {"Shift+/", SDLK_SLASH, KMOD_LSHIFT, '?'},
        {"F1", SDLK_F1, KMOD_NONE, 1001},
        {"F10", SDLK_F10, KMOD_NONE, 1010},
        {"Shift+F1", SDLK_F1, KMOD_LSHIFT, 11001},
        {"Super+F1 (Control)", SDLK_F1, KMOD_LGUI, 1001001},
        {"Super+Shift+F1", SDLK_F1, KMOD_RGUI | KMOD_LSHIFT, 1011001},
        {"Ctrl+Alt+a (Command+Option)", SDLK_a, KMOD_LCTRL | KMOD_LALT, 200097},
        {"Ctrl+a", SDLK_a, KMOD_RCTRL, 100097},
        {"Alt+a", SDLK_a, KMOD_RALT, 100097},
        {"Ctrl+Shift+a", SDLK_a, KMOD_LCTRL | KMOD_LSHIFT, 100065},
        {"Super+a: control character", SDLK_a, KMOD_LGUI, 1000001},
        {"Super+[", SDLK_LEFTBRACKET, KMOD_LGUI, 1000000 + 0x1B},
        {"Left", SDLK_LEFT, KMOD_NONE, 1100},
        {"Up", SDLK_UP, KMOD_NONE, 1101},
        {"Right", SDLK_RIGHT, KMOD_NONE, 1102},
        {"Down", SDLK_DOWN, KMOD_NONE, 1103},
        {"Page Up", SDLK_PAGEUP, KMOD_NONE, 1104},
        {"Page Down", SDLK_PAGEDOWN, KMOD_NONE, 1105},
        {"Home", SDLK_HOME, KMOD_NONE, 1106},
        {"End", SDLK_END, KMOD_NONE, 1107},
        {"Ctrl+Shift+End", SDLK_END, KMOD_LCTRL | KMOD_LSHIFT, 111107},
        {"F11 is no special key", SDLK_F11, KMOD_NONE, 0x10},
        {"Shift+F12", SDLK_F12, KMOD_LSHIFT, 0x10},
        {"space", SDLK_SPACE, KMOD_NONE, 32},
        {"Return", SDLK_RETURN, KMOD_NONE, 13},
        {"Escape", SDLK_ESCAPE, KMOD_NONE, 27},
        {"Tab", SDLK_TAB, KMOD_NONE, 9},
        {"Delete", SDLK_DELETE, KMOD_NONE, 127},
        {"keypad 7", SDLK_KP_7, KMOD_NONE, '7'},
        {"keypad Enter", SDLK_KP_ENTER, KMOD_NONE, 3},
        {"Insert", SDLK_INSERT, KMOD_NONE, 5},
        {"layout letter a-umlaut", 0xE4, KMOD_NONE, 0xE4},
        {"Shift+a-umlaut", 0xE4, KMOD_LSHIFT, 0xC4},
        {"a character beyond Latin-1 keeps its low byte", 0x0431, KMOD_NONE, 0x31},
        {"Num Lock does not matter", SDLK_a, KMOD_NUM, 97},
    };
    for (KeyCase const& c : cases) EXPECT_EQ(Nyx::keyCode(c.sym, c.mod), c.code) << c.what;
}

TEST(NyxKeyCodes, ModifierKeysAndKeysWithoutCharacterSendNothing) {
    int const silent[] = {SDLK_LSHIFT, SDLK_RSHIFT, SDLK_LCTRL, SDLK_RCTRL, SDLK_LALT,   SDLK_RALT,
                          SDLK_LGUI,   SDLK_RGUI,   SDLK_CAPSLOCK, SDLK_MODE, SDLK_PRINTSCREEN,
                          SDLK_AUDIOPLAY, SDLK_UNKNOWN};
    // Holding modifiers must not turn -1 into a code by adding offsets to it, so each key is tried
    // with and without them. Callers can tell -1 from the valid control character 0.
    for (int sym : silent) {
        EXPECT_EQ(Nyx::keyCode(sym, KMOD_NONE), -1) << SDL_GetKeyName(sym);
        EXPECT_EQ(Nyx::keyCode(sym, KMOD_LCTRL | KMOD_LSHIFT), -1) << SDL_GetKeyName(sym);
    }
    // Super+@ is a key: the control character 0.
    EXPECT_EQ(Nyx::keyCode(SDLK_2, KMOD_LGUI | KMOD_LSHIFT), 1000000);
}

TEST(NyxKeyCodes, MouseButtons) {
    struct Case {
        int button;
        int mod;
        int code;
    };
    // Super turns the left button into the right one, code 4; Ctrl does not. The extra buttons
    // give 0, no button.
    Case const cases[] = {
        {SDL_BUTTON_LEFT, KMOD_NONE, 1},   {SDL_BUTTON_LEFT, KMOD_LGUI, 4},
        {SDL_BUTTON_LEFT, KMOD_LCTRL, 1},  {SDL_BUTTON_RIGHT, KMOD_NONE, 4},
        {SDL_BUTTON_RIGHT, KMOD_LGUI, 4},  {SDL_BUTTON_MIDDLE, KMOD_NONE, 2},
        {SDL_BUTTON_X1, KMOD_NONE, 0},     {SDL_BUTTON_X2, KMOD_NONE, 0},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Nyx::buttonCode(c.button, c.mod), c.code) << c.button << " mod " << c.mod;

    // This function takes SDL's mask of held buttons, not a button number. With several held one
    // code has to win: right goes before middle.
    EXPECT_EQ(Nyx::dragButtonCode(0, KMOD_NONE), 0);
    EXPECT_EQ(Nyx::dragButtonCode(SDL_BUTTON_LMASK, KMOD_RGUI), 4);
    EXPECT_EQ(Nyx::dragButtonCode(SDL_BUTTON_MMASK | SDL_BUTTON_RMASK, KMOD_NONE), 4);
    EXPECT_EQ(Nyx::dragButtonCode(SDL_BUTTON_MMASK, KMOD_NONE), 2);
    EXPECT_EQ(Nyx::dragButtonCode(SDL_BUTTON_X1MASK, KMOD_NONE), 0);
}
