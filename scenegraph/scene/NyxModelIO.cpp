/*
 * Finds a model reader by the last three characters of a path. A table shared by the whole program
 * maps lower-case endings to maker functions; registerType fills it, create() looks it up, and a
 * mutex guards both.
 */
#include "NyxModelIO.h"

#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "NyxNativeIO.h"

namespace {

std::string lowerEnding(char const* text) {
    std::size_t const n = std::strlen(text);
    // "ship.NYX" gives "nyx"; a text of three characters or fewer is taken whole.
    std::string ending(text + (n > 3 ? n - 3 : 0));
    for (char& c : ending) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ending;
}

struct Registry {
    std::mutex mutex;
    std::map<std::string, NyxModelIO::Maker> makers{
        {"nyx", []() -> std::unique_ptr<NyxModelIO> { return std::make_unique<NyxNativeIO>(); }}};
};

Registry& registry() {
    // Built on first use, so the order in which static objects are constructed does not matter.
    static Registry r;
    return r;
}

}  // namespace

KbxRef<NyxGroup> NyxModelIO::load(NyxScene* scene, char const* path, AmxPoint3d const&, AmxTransform3f const&,
                                  char const* texture_path, NyxTextureManager* manager, bool) {
    return load(scene, path, texture_path, manager);
}

std::unique_ptr<NyxModelIO> NyxModelIO::create(char const* path, char const*) {
    if (!path || std::strlen(path) <= 2) return nullptr;
    Registry& r = registry();
    std::lock_guard const lock(r.mutex);
    auto const found = r.makers.find(lowerEnding(path));
    // The maker runs with the lock held, so it must not call create() or registerType itself.
    return found == r.makers.end() ? nullptr : found->second();
}

void NyxModelIO::registerType(char const* ending, Maker maker) {
    if (!ending || std::strlen(ending) != 3 || !maker) return;
    Registry& r = registry();
    std::lock_guard const lock(r.mutex);
    r.makers[lowerEnding(ending)] = maker;
}
