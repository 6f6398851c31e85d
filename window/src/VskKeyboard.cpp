#include "VskKeyboard.h"

#include <cstdio>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "VskDataDir.h"

namespace {

#define VSK_KEYBOARD_NAME(name) #name,
char const* const function_names[] = {VSK_KEYBOARD_FUNCTIONS(VSK_KEYBOARD_NAME)};
#undef VSK_KEYBOARD_NAME
static_assert(sizeof function_names / sizeof function_names[0] == VskKeyboard::num_functions);

constexpr int control = 1000000;
constexpr int command = 100000;
constexpr int shift = 10000;

}  // namespace

VskKeyboard::VskKeyboard() {
    for (int& b : bindings_) b = unbound_code;
}

char const* VskKeyboard::functionName(Function f) {
    int const i = static_cast<int>(f);
    return i >= 0 && i < num_functions ? function_names[i] : "";
}

bool VskKeyboard::functionByName(std::string const& name, Function& f) {
    for (int i = 0; i < num_functions; ++i) {
        if (name == function_names[i]) {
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
        for (int i = 0; i < num_functions; ++i) {
            if (KbxCfgFile::isFirstWordKey(line, function_names[i])) {
                int code = unbound_code;
                if (!cfg.getIntVal(line, function_names[i], code)) break;
                // No key sends a negative code; the modifier arithmetic of
                // isDown is only meant for real ones.
                if (code < unbound_code)
                    Kbx::logWarning() << "keyboard file \"" << path << "\": " << function_names[i] << " = " << code
                                      << " refused: no key has a negative code" << Kbx::endl;
                else
                    bindings_[i] = code;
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
    long long const c = code;  // no overflow for codes near INT_MIN
    if (c > control && !down(control)) return false;
    if (c - control > command && !down(command)) return false;
    if (c - control - command > shift && !down(shift)) return false;
    return down(code);
}

void VskKeyboard::setKeyState(int code, bool down) {
    if (code > control) key_down_[control] = down;
    if (code > control + command) key_down_[command] = down;
    if (code > control + command + shift) key_down_[shift] = down;
    key_down_[code] = down;
}
