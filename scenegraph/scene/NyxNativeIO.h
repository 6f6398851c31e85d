#pragma once
// Reader and writer of native model files (.nyx): the header through the
// object stream, then the root group, which reads its own record and
// creates and reads its children. One NyxNativeIO serves one load: the
// objects read stay in its read table until it opens another file or dies.

#include <cstdint>
#include <string>
#include <unordered_map>

#include "KbxRef.h"
#include "NyxGroup.h"
#include "NyxModelIO.h"
#include "NyxObjectIO.h"

class NyxScene;
class NyxTextureManager;

class NyxNativeIO : public NyxModelIO {
public:
    // Groups nested deeper than this are refused: reading, searching and
    // destroying a tree recurse once per level.
    static constexpr int max_depth = 1000;
    // A model holds at most this many nodes when each shared subtree is
    // counted at every place it is used: walks visit a shared subtree once
    // per place, so a file that shares each group twice inside the next
    // would make them take 2^depth steps.
    static constexpr std::uint64_t max_expanded_nodes = 1u << 20;

    NyxNativeIO() = default;
    NyxNativeIO(NyxNativeIO const&) = delete;
    NyxNativeIO& operator=(NyxNativeIO const&) = delete;

    // The root group of the file, or null with a line on standard error.
    // Textures go to the manager given, else to the scene's.
    KbxRef<NyxGroup> load(NyxScene* scene, char const* path, char const* texture_path,
                          NyxTextureManager* manager) override;
    // With wrap, the root under a new transform of the given matrix (null
    // when the file does not load); without, the plain load. The point is
    // not used.
    KbxRef<NyxGroup> load(NyxScene* scene, char const* path, AmxPoint3d const& point, AmxTransform3f const& matrix,
                          char const* texture_path, NyxTextureManager* manager, bool wrap) override;
    // Writes the group and all it references; false when the file cannot be
    // written completely or the group's kind cannot be read back as a root.
    // Nodes of kinds no reader answers to are left out with a warning.
    bool save(NyxGroup const* group, char const* path, char const* texture_path) override;

    NyxObjectIO& stream() { return stream_; }
    NyxTextureManager* getTextureManager() const { return manager_; }
    // The directory the states look for textures in; null when none given.
    char const* getTexturePath() const { return texture_path_.empty() ? nullptr : texture_path_.c_str(); }

    // A new node of the class stored under code, made with the scene; null
    // for a code no node class is read as.
    static KbxRef<NyxNode> createNode(std::uint32_t code, NyxScene* scene);
    // Whether createNode answers to the code: the writer stores only these.
    static bool hasReader(std::uint32_t code);
    // The group kinds a file may start with.
    static bool isRootType(std::uint32_t code);

    // Logs why a record is refused; returns false for the caller to return.
    bool fail(char const* why);

    // The expanded size of a group that has read its children: itself and
    // its children's expanded sizes. False, with a log line, beyond
    // max_expanded_nodes.
    bool noteExpanded(NyxNode const* group, std::uint64_t count);
    // The expanded size of a node read before; 1 for a leaf.
    std::uint64_t expandedSize(NyxNode const* node) const;

    // One more level of groups while alive; ok() is false beyond max_depth.
    class Nesting {
    public:
        explicit Nesting(NyxNativeIO& io) : io_(io) { ++io_.depth_; }
        ~Nesting() { --io_.depth_; }
        Nesting(Nesting const&) = delete;
        Nesting& operator=(Nesting const&) = delete;
        bool ok() const { return io_.depth_ <= max_depth; }

    private:
        NyxNativeIO& io_;
    };

private:
    NyxObjectIO stream_;
    NyxTextureManager* manager_ = nullptr;
    std::string texture_path_;
    int depth_ = 0;
    std::unordered_map<NyxNode const*, std::uint64_t> expanded_;
};
