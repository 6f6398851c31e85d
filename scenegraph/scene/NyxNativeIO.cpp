/*
 * Reads and writes whole model files around one object stream. Loading checks the header, makes
 * the root from its type code and lets the root read itself and its children, which come back to
 * this object for the stream, the texture settings and the limits on depth and expanded size.
 * Saving writes to a temporary file first and puts it in place only after the write and the close
 * have succeeded.
 */
#include "NyxNativeIO.h"

#include <cstdio>

#include "KbxFileUtil.h"
#include "KbxLogger.h"
#include "NyxIndexRender.h"
#include "NyxLODGroup.h"
#include "NyxLinearControl.h"
#include "NyxQuaternionAnim.h"
#include "NyxScene.h"
#include "NyxTranslateAnim.h"
#include "NyxVertexArrayGroup.h"

// hasReader calls this with a null scene, so each constructor used here must accept one. A kind
// added here becomes storable by the writer at the same time.
KbxRef<NyxNode> NyxNativeIO::createNode(std::uint32_t code, NyxScene* scene) {
    switch (code) {
    case NyxGroup::Type():
        return new NyxGroup(scene);
    case NyxTransform::Type():
        return new NyxTransform(scene);
    case NyxLODGroup::Type():
        return new NyxLODGroup(scene);
    case NyxLinearControl::Type():
    case NyxLinearControl::OldType():
        // The motion is provisional: the node's load() replaces it with the one in the record.
        return new NyxLinearControl(scene, NyxLinearControl::ROTATION);
    case NyxQuaternionAnim::Type():
        return new NyxQuaternionAnim(scene);
    case NyxTranslateAnim::Type():
        return new NyxTranslateAnim(scene);
    case NyxVertexArrayGroup::Type():
        return new NyxVertexArrayGroup(scene);
    case NyxIndexRender::Type():
        return new NyxIndexRender(scene);
    }
    return nullptr;
}

// One list of kinds: a node made and dropped costs little beside a write.
bool NyxNativeIO::hasReader(std::uint32_t code) { return createNode(code, nullptr) != nullptr; }

// Both load and save ask this, so save refuses a root that load would not take. It is narrower
// than createNode: the old linear control code, for one, is read below a root but not as one.
bool NyxNativeIO::isRootType(std::uint32_t code) {
    return code == NyxGroup::Type() || code == NyxLODGroup::Type() || code == NyxTransform::Type() ||
           code == NyxLinearControl::Type() || code == NyxVertexArrayGroup::Type();
}

// Take groups that each hold the one below twice, over a single leaf: the counts run 1, 3, 7 and
// so on. After 19 levels the count is 1048575 and passes; the next level makes 2097151, over the
// limit of 1048576, and is refused.
bool NyxNativeIO::noteExpanded(NyxNode const* group, std::uint64_t count) {
    if (count > max_expanded_nodes) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxNativeIO: shared groups expand to more than %llu nodes in %s",
                           static_cast<unsigned long long>(max_expanded_nodes), stream_.getPath().c_str());
        return false;
    }
    expanded_[group] = count;
    return true;
}

std::uint64_t NyxNativeIO::expandedSize(NyxNode const* node) const {
    auto const it = expanded_.find(node);
    return it == expanded_.end() ? 1 : it->second;
}

bool NyxNativeIO::fail(char const* why) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxNativeIO: %s in %s", why, stream_.getPath().c_str());
    return false;
}

KbxRef<NyxGroup> NyxNativeIO::load(NyxScene* scene, char const* path, char const* texture_path,
                                   NyxTextureManager* manager) {
    if (!path || !stream_.open(path, NyxObjectIO::READ)) {
        std::fprintf(stderr, "NyxNativeIO: couldn't open input file!\n");
        return nullptr;
    }
    if (!stream_.readFileHeader()) {
        stream_.close();
        std::fprintf(stderr, "NyxNativeIO: read header failed!\n");
        return nullptr;
    }
    if (texture_path) texture_path_ = texture_path;
    // Without one of its own, the model's textures go to the scene's manager.
    manager_ = manager ? manager : scene ? &scene->texture_manager_ : nullptr;
    depth_ = 0;
    // The keys are bare addresses; counts left from an earlier load could match new nodes that
    // reuse the memory.
    expanded_.clear();

    std::uint32_t code = 0;
    std::int32_t id = 0;
    bool const have_root = stream_.readRecord(code, id);
    // The code is tested before anything is made. A short record, a kind not allowed as root and a
    // node that is no group all end as a null root below.
    KbxRef<NyxNode> const node = have_root && isRootType(code) ? createNode(code, scene) : nullptr;
    KbxRef<NyxGroup> const root = dynamic_cast<NyxGroup*>(node.get());
    if (!root) {
        stream_.close();
        if (have_root)
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxNativeIO: illegal root node type: 0x%08x", code);
        else
            fail("root record cut short");
        return nullptr;
    }
    // Entered before its body, so that the body may refer back to it.
    stream_.addObject(id, root.get());
    bool const loaded = root->load(*this);
    // Closed before the result is looked at, so success and failure both release the file.
    stream_.close();
    expanded_.clear();
    if (!loaded) {
        std::fprintf(stderr, "NyxNativeIO: load failed!\n");
        return nullptr;
    }
    return root;
}

KbxRef<NyxGroup> NyxNativeIO::load(NyxScene* scene, char const* path, AmxPoint3d const&,
                                   AmxTransform3f const& matrix, char const* texture_path, NyxTextureManager* manager,
                                   bool wrap) {
    KbxRef<NyxGroup> root = load(scene, path, texture_path, manager);
    if (!wrap || !root) return root;
    // The loaded root stays unchanged, any matrix of its own included; the given one acts above
    // it.
    KbxRef<NyxTransform> placed = new NyxTransform(scene, matrix);
    placed->addChild(root.get());
    return placed;
}

bool NyxNativeIO::save(NyxGroup const* group, char const* path, char const*) {
    // Checked before the file is opened, so an existing file is not lost to
    // one that could never be read.
    if (!group || !isRootType(group->getType())) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxNativeIO: illegal root node type: 0x%08x",
                           group ? group->getType() : 0u);
        return false;
    }
    // Written beside the file and renamed over it: a full disk or a killed
    // program leaves the earlier model as it was.
    KbxReplaceFile out(path ? path : "");
    if (!path || !out.create() || !stream_.open(out.tempPath(), NyxObjectIO::WRITE)) {
        std::fprintf(stderr, "NyxNativeIO: couldn't open output file!\n");
        return false;
    }
    // Flushed at once: a full disk shows here, not after the whole model.
    if (!stream_.writeFileHeader() || std::fflush(stream_.getFile()) != 0) {
        stream_.close();
        std::fprintf(stderr, "NyxNativeIO: write header failed!\n");
        return false;
    }
    bool const written = stream_.writeObject(group) >= 0;
    // A statement of its own: inside the && chain below, a failed write would skip the close. It
    // also has to precede commit(), which puts the finished file in place.
    bool const closed = stream_.close();
    return written && closed && out.commit();
}
