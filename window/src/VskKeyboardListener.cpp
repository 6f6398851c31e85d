/*
 * Keeps one process-wide list of keyboard listeners and offers key events to them in order of
 * construction until one returns true. A listener joins the list in its constructor and leaves it
 * in its destructor. Dispatch copies the list under the lock and calls the listeners with the lock
 * released, so a listener built during a dispatch first hears the next event.
 */
#include "VskKeyboardListener.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <utility>

#include "KbxMutex.h"

namespace {

// Built on first use, so listeners that are static objects find them.
KbxMutex& listMutex() {
    static KbxMutex mutex(KbxMutex::RECURSIVE);
    return mutex;
}

std::vector<VskKeyboardListener*>& listeners() {
    static std::vector<VskKeyboardListener*> list;
    return list;
}

std::atomic<unsigned long> g_next_serial{1};
// Counts removals, so a dispatch knows when its copy may hold a stale entry.
std::atomic<unsigned long> g_removals{0};

}  // namespace

VskKeyboardListener::VskKeyboardListener() : serial_(g_next_serial++) {
    std::lock_guard<KbxMutex> lock(listMutex());
    listeners().push_back(this);
}

VskKeyboardListener::~VskKeyboardListener() {
    std::lock_guard<KbxMutex> lock(listMutex());
    auto& list = listeners();
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
    ++g_removals;
}

std::vector<VskKeyboardListener*> VskKeyboardListener::getList() {
    std::lock_guard<KbxMutex> lock(listMutex());
    return listeners();
}

bool VskKeyboardListener::isRegistered(VskKeyboardListener const* listener, unsigned long serial) {
    std::lock_guard<KbxMutex> lock(listMutex());
    auto const& list = listeners();
    // The address must be found in the list before serial_ is read, since a removed listener's
    // memory may be gone. The serial tells a new listener built at the same address from the one
    // that was copied.
    return std::find(list.begin(), list.end(), listener) != list.end() && listener->serial_ == serial;
}

bool VskKeyboardListener::dispatch(bool press, int key, int x, int y) {
    std::vector<std::pair<VskKeyboardListener*, unsigned long>> copy;
    unsigned long removals;
    {
        std::lock_guard<KbxMutex> lock(listMutex());
        for (VskKeyboardListener* listener : listeners()) copy.emplace_back(listener, listener->serial_);
        removals = g_removals;
    }
    for (auto const& [listener, serial] : copy) {
        // While the removal count is unchanged the copy holds no dead entries, and the locked
        // search is skipped.
        if (g_removals != removals && !isRegistered(listener, serial)) continue;
        if (press ? listener->keyPressEvent(key, x, y) : listener->keyReleaseEvent(key, x, y)) return true;
    }
    return false;
}

bool VskKeyboardListener::dispatchKeyPress(int key, int x, int y) { return dispatch(true, key, x, y); }

bool VskKeyboardListener::dispatchKeyRelease(int key, int x, int y) { return dispatch(false, key, x, y); }
