#pragma once
// SDL virtual joysticks for the joystick tests: no device needed, and the
// values are set by the test and read back through SDL's joystick API.

#include <string>

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include "NyxJoysticks.h"

namespace vttest {

// Keeps SDL's joystick subsystem running for a test's lifetime, so that the
// virtual devices outlive the device sets made and destroyed in between.
class JoystickSubsystem {
public:
    JoystickSubsystem() { ok_ = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0; }
    ~JoystickSubsystem() {
        if (ok_) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
    JoystickSubsystem(JoystickSubsystem const&) = delete;
    JoystickSubsystem& operator=(JoystickSubsystem const&) = delete;
    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

class VirtualJoystick {
public:
    VirtualJoystick(char const* name, int axes, int buttons, int hats) {
        SDL_VirtualJoystickDesc desc;
        SDL_zero(desc);
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        desc.naxes = static_cast<Uint16>(axes);
        desc.nbuttons = static_cast<Uint16>(buttons);
        desc.nhats = static_cast<Uint16>(hats);
        desc.name = name;
        int const index = SDL_JoystickAttachVirtualEx(&desc);
        if (index >= 0) {
            id_ = SDL_JoystickGetDeviceInstanceID(index);
            handle_ = SDL_JoystickOpen(index);
        }
        EXPECT_NE(handle_, nullptr) << SDL_GetError();
    }
    ~VirtualJoystick() {
        if (handle_) SDL_JoystickClose(handle_);
        for (int i = 0; i < SDL_NumJoysticks(); ++i) {
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        }
    }
    VirtualJoystick(VirtualJoystick const&) = delete;
    VirtualJoystick& operator=(VirtualJoystick const&) = delete;

    SDL_Joystick* handle() const { return handle_; }
    void setAxis(int axis, Sint16 value) { SDL_JoystickSetVirtualAxis(handle_, axis, value); }
    void setButton(int button, bool down) { SDL_JoystickSetVirtualButton(handle_, button, down ? 1 : 0); }
    void setHat(int hat, Uint8 mask) { SDL_JoystickSetVirtualHat(handle_, hat, mask); }

private:
    SDL_JoystickID id_ = -1;
    SDL_Joystick* handle_ = nullptr;
};

// Index in the set of the first joystick of the name, -1 if none. Real
// devices on the test machine come before the virtual ones; the tests'
// names are their own.
inline int findJoystick(NyxJoysticks const& set, std::string const& name) {
    for (int i = 0; i < set.count(); ++i)
        if (set.joystick(i)->name_ == name) return i;
    return -1;
}

}  // namespace vttest
