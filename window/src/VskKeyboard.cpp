#include "VskKeyboard.h"

#include <cstdio>

#include "KbxCfgFile.h"
#include "VskDataDir.h"

namespace {

#define VSK_KEYBOARD_NAME(name) #name,
char const* const kNames[] = {VSK_KEYBOARD_FUNCTIONS(VSK_KEYBOARD_NAME)};
#undef VSK_KEYBOARD_NAME
static_assert(sizeof kNames / sizeof kNames[0] == VskKeyboard::kNumFunctions);

constexpr int kControl = 1000000;
constexpr int kCommand = 100000;
constexpr int kShift = 10000;

}  // namespace

VskKeyboard::VskKeyboard() {
    for (int& b : bindings_) b = kUnbound;
}

char const* VskKeyboard::functionName(Function f) {
    int const i = static_cast<int>(f);
    return i >= 0 && i < kNumFunctions ? kNames[i] : "";
}

bool VskKeyboard::functionByName(std::string const& name, Function& f) {
    for (int i = 0; i < kNumFunctions; ++i) {
        if (name == kNames[i]) {
            f = static_cast<Function>(i);
            return true;
        }
    }
    return false;
}

bool VskKeyboard::readConfig(std::string const& name) {
    std::string const path = Vsk::data_dir + "/" + name;
    KbxCfgFile cfg(path);
    if (cfg.fail()) {
        std::fprintf(stderr, "couldn't open keyboard file \"%s\"\n", path.c_str());
        return false;
    }
    char line[KbxCfgFile::bufsize];
    while (cfg.getLine(line, KbxCfgFile::bufsize)) {
        // Only the line's first word names the function, so a name in the
        // value or a trailing comment binds nothing.
        for (int i = 0; i < kNumFunctions; ++i) {
            if (KbxCfgFile::isFirstWordKey(line, kNames[i])) {
                cfg.getIntVal(line, kNames[i], bindings_[i]);
                break;
            }
        }
    }
    cfg.close();
    return true;
}

bool VskKeyboard::isDown(int code) const {
    auto down = [this](int c) {
        auto it = key_down_.find(c);
        return it != key_down_.end() && it->second;
    };
    // The higher offsets are taken off whether or not the code has them, so
    // a code without Control is looked up alone.
    if (code > kControl && !down(kControl)) return false;
    if (code - kControl > kCommand && !down(kCommand)) return false;
    if (code - kControl - kCommand > kShift && !down(kShift)) return false;
    return down(code);
}

void VskKeyboard::setKeyState(int code, bool down) {
    if (code > kControl) key_down_[kControl] = down;
    if (code > kControl + kCommand) key_down_[kCommand] = down;
    if (code > kControl + kCommand + kShift) key_down_[kShift] = down;
    key_down_[code] = down;
}
