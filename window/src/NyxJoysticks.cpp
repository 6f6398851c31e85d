/*
 * Opens the SDL joysticks, owns their handles, and moves their calibration between memory and a
 * file. initOSX() fills the list and has to run before loadCalibration(), which matches device
 * blocks to the open joysticks by name. Complete blocks that match none are kept as text in
 * other_devices_, and saveCalibration() writes them back after the connected devices, so the
 * settings of an unplugged device survive a save.
 */
#include "NyxJoysticks.h"

#include <cstring>
#include <locale>
#include <sstream>

#include <SDL2/SDL.h>

#include "KbxCfgFile.h"
#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "NyxCfgLines.h"
#include "VskFileTools.h"

namespace {

// Line ends of the kept blocks, as they have always been written.
char const* const crlf = "\r\n";

// Appends a line of a kept block without its trailing white space: the reader
// keeps a CRLF file's '\r', and a block would otherwise grow by one
// character per line at every load and save.
void appendLine(std::string& text, char const* line) {
    std::string const trimmed = nyxTrimRight(line);
    if (trimmed.empty()) return;
    text += trimmed;
    text += crlf;
}

}  // namespace

// The wrappers hold the SDL handles, so they go first; the handles are closed before the subsystem
// that serves them is shut down.
NyxJoysticks::~NyxJoysticks() {
    joysticks_.clear();
    for (SDL_Joystick* d : devices_) SDL_JoystickClose(d);
    devices_.clear();
    if (subsystem_started_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
}

bool NyxJoysticks::initOSX() {
    if (subsystem_started_) return true;
    if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) {
        Kbx::logError() << "NyxJoysticks: no joystick support: " << SDL_GetError() << Kbx::endl;
        // Missing joystick support is no failure to the caller: the list stays empty, and a later
        // call tries again.
        return true;
    }
    subsystem_started_ = true;
    int const n = SDL_NumJoysticks();
    Kbx::logDebug() << "NyxJoysticks: Found " << (n > 0 ? n : 0) << " devices" << Kbx::endl;
    for (int i = 0; i < n; ++i) {
        SDL_Joystick* device = SDL_JoystickOpen(i);
        if (!device) {
            Kbx::logWarning() << "NyxJoysticks: couldn't open device " << i << ": " << SDL_GetError() << Kbx::endl;
            // A device that fails to open leaves no gap, so a position in joysticks_ can differ
            // from SDL's device index.
            continue;
        }
        devices_.push_back(device);
        auto joystick = std::make_unique<NyxJoystick>();
        if (joystick->initialize(device)) joysticks_.push_back(std::move(joystick));
    }
    return true;
}

NyxJoystick* NyxJoysticks::joystick(int i) const {
    return i >= 0 && i < count() ? joysticks_[static_cast<std::size_t>(i)].get() : nullptr;
}

// Returns the first exact match; of two devices with the same name, the second is not reached. The
// -1 may go straight to joystick(), which answers null for it.
int NyxJoysticks::findByName(std::string const& name, char const* who) const {
    for (int i = 0; i < count(); ++i) {
        std::string const& own = joysticks_[static_cast<std::size_t>(i)]->name_;
        Kbx::logDebug() << own << " (" << name << ")" << Kbx::endl;
        if (own == name) {
            Kbx::logInfo() << who << ": Found connected Joystick unit: " << name << Kbx::endl;
            return i;
        }
    }
    return -1;
}

bool NyxJoysticks::loadCalibration(char const* path) {
    KbxCfgFile cfg(path ? path : "");
    if (cfg.fail()) {
        Kbx::logError() << "NyxJoystick: couldn't open calibration file \"" << (path ? path : "") << "\"" << Kbx::endl;
        return false;
    }
    // Cleared only once the file is open, so a failed load keeps the blocks of the previous one.
    other_devices_.clear();

    NyxCfgLines lines(cfg);
    char line[KbxCfgFile::bufsize];
    char value[KbxCfgFile::bufsize];
    std::string brace;
    while (lines.next(line)) {
        if (!lines.startBlock(line, "device", brace)) continue;

        NyxJoystick* matched = nullptr;
        bool hw_calib = true;
        std::string text;
        appendLine(text, line);
        if (!brace.empty()) appendLine(text, brace.c_str());
        bool ended = false;
        while (!ended && lines.next(line)) {
            appendLine(text, line);
            if (cfg.getStringVal(line, "name", value)) {
                // The name has to come before the axis blocks, because those are applied to
                // matched as they close.
                matched = joystick(findByName(value, "NyxJoysticks"));
                continue;
            }
            if (cfg.getBoolVal(line, "hw_calib", hw_calib)) continue;
            if (lines.startBlock(line, "axis", brace)) {
                if (!brace.empty()) appendLine(text, brace.c_str());
                int id = -1;
                // A setting missing from the block falls back to these: the full range with its
                // centre at 0.
                double min = -1.0;
                double max = 1.0;
                double ctr = 0.0;
                bool closed = false;
                while (!closed && lines.next(line)) {
                    appendLine(text, line);
                    if (cfg.getIntVal(line, "id", id) || cfg.getRealVal(line, "min", min) ||
                        cfg.getRealVal(line, "max", max) || cfg.getRealVal(line, "ctr", ctr))
                        continue;
                    closed = cfg.getEndBlock(line);
                }
                // A cut-off axis block, or an id the device lacks, changes nothing.
                if (closed && matched && id >= 0 && id < static_cast<int>(matched->axes_.size())) {
                    NyxJoystick::Axis& a = matched->axes_[static_cast<std::size_t>(id)];
                    a.min = min;
                    a.max = max;
                    a.ctr = ctr;
                    // Recomputed here so that axis() follows the new limits before the next
                    // update().
                    a.value = NyxJoystick::calibratedValue(a.raw, a.min, a.max, a.ctr);
                }
                continue;
            }
            ended = cfg.getEndBlock(line);
        }
        // A block cut off by the end of the file is not kept.
        if (!ended) break;
        // A matched block is not kept as text: saveCalibration() writes that device from memory,
        // and it would be listed twice.
        if (!matched) {
            other_devices_ += text;
            other_devices_ += crlf;
        } else if (!hw_calib) {
            matched->clearHWCalib();
        }
    }
    cfg.close();
    return true;
}

bool NyxJoysticks::saveCalibration(char const* path) {
    if (!path || !*path) {
        Kbx::logError() << "NyxJoysticks: no calibration file name" << Kbx::endl;
        return false;
    }
    std::ostringstream out;
    // The reals are read back independently of the locale; write them so too.
    out.imbue(std::locale::classic());
    for (auto const& j : joysticks_) {
        out << "device {\n";
        out << "   name     = " << Vsk::oneLine(j->name_) << "\n";
        out << "   hw_calib = " << (j->hw_calib_ ? "true" : "false") << "\n";
        for (std::size_t i = 0; i < j->axes_.size(); ++i) {
            NyxJoystick::Axis const& a = j->axes_[i];
            out << "   axis {\n";
            out << "      id  = " << i << "\n";
            // The stream's default precision is six significant digits, so 0.123456789 is saved as
            // 0.123457.
            out << "      min = " << a.min << "\n";
            out << "      max = " << a.max << "\n";
            out << "      ctr = " << a.ctr << "\n";
            out << "   }\n";
        }
        out << "}\n\n";
    }
    out << "\n" << other_devices_ << "\n";
    return Kbx::writeFileAtomic(path, out.str());
}
