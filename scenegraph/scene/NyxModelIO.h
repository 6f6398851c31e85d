#pragma once
// Common interface of the model file readers and writers. create() picks
// one by the last three characters of the path: "nyx" is the native format;
// importers of other formats (LightWave "lwo", 3DS "3ds") live in libraries
// above this one and add themselves with registerType at start-up.

#include <memory>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "KbxRef.h"
#include "NyxGroup.h"

class NyxScene;
class NyxTextureManager;

class NyxModelIO {
public:
    using Maker = std::unique_ptr<NyxModelIO> (*)();

    virtual ~NyxModelIO() = default;

    // The model's root, or null. The texture path names the directory the
    // states look for texture files in; the manager takes the textures.
    virtual KbxRef<NyxGroup> load(NyxScene* scene, char const* path, char const* texture_path,
                                  NyxTextureManager* manager) = 0;
    // Placed: readers that can place a model while reading use the point,
    // the matrix and the wrap flag; this base version ignores them.
    virtual KbxRef<NyxGroup> load(NyxScene* scene, char const* path, AmxPoint3d const& point,
                                  AmxTransform3f const& matrix, char const* texture_path,
                                  NyxTextureManager* manager, bool wrap);
    virtual bool save(NyxGroup const* group, char const* path, char const* texture_path) = 0;

    // A new reader/writer for the path's last three characters (any case,
    // no dot needed), or null for an ending no reader answers to and for
    // paths of two characters or fewer. The second argument is not used.
    static std::unique_ptr<NyxModelIO> create(char const* path, char const* options = nullptr);
    // Makes create() answer to a three-character ending (any case) with
    // maker; a later registration of the same ending replaces the earlier.
    // Call it from the program, not from a static initialiser: the linker
    // drops unreferenced objects of static libraries.
    static void registerType(char const* ending, Maker maker);
};
