/*
 * Reads a forest configuration and draws the tree tiles collected for a pass. initialize parses
 * the file into tree types and forest classes, merges the tree models into shared vertex and
 * texture coordinate arrays with index lists per type, and loads the texture they share. getModel
 * picks a type for a code by the class probabilities. redraw sets up the shared GL state and
 * arrays, lets each queued tile draw, and empties the queue, so tiles must be queued again for the
 * next pass. Buffer names given to releaseBuffers wait under a mutex until redraw or the
 * destructor deletes them.
 */
#define GL_GLEXT_PROTOTYPES
#include "forest/TzxForestGen.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "Amx.h"
#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "KbxTime.h"
#include "NyxAlphaFunc.h"
#include "NyxBlendFunc.h"
#include "NyxContext.h"
#include "NyxFlushPace.h"
#include "NyxGL.h"
#include "NyxImageIO.h"
#include "NyxIndexRender.h"
#include "NyxNativeIO.h"
#include "NyxScene.h"
#include "NyxTexture2D.h"
#include "NyxTextureEnv.h"
#include "NyxVertexArrayGroup.h"
#include "TzxTerrain.h"
#include "TzxTerrainGroup.h"
#include "forest/ARBProgram.h"
#include "forest/TzxTreeBatch.h"
#include "forest/TzxTreeTile.h"

namespace {

// String values of forest.cfg: longer ones are refused, not cut, since a cut
// path would name another file.
constexpr size_t max_value_length = 255;

// The string value of key on line into value; false when the line is not
// that key. A value too long is logged and reads as empty.
bool stringValue(KbxCfgFile& file, char const* line, char const* key, std::string& value)
{
    char buf[KbxCfgFile::bufsize];
    if (!file.getStringVal(line, key, buf, sizeof buf)) return false;
    if (std::strlen(buf) > max_value_length) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: value of %s longer than %zu characters: %.40s...", key,
                           max_value_length, buf);
        value.clear();
        // A refused value still counts as a match, so the caller does not try the line against its
        // other keys; the empty string then makes it keep its default texture or refuse the model.
        return true;
    }
    value = buf;
    return true;
}

// Files named in forest.cfg lie in the forest directory: a name must be one
// plain path component, or the file could send the reader anywhere.
bool plainFileName(char const* key, std::string const& name)
{
    if (!name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos) return true;
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: %s must name a file in the forest directory, not %s", key,
                       name.c_str());
    return false;
}

// The number of key on line: 1 when read, 0 when the line is not that key,
// -1 (logged) when the value is no number. The reader's own parsers take
// text that is no number for 0, which would pass a typing error unnoticed.
int numberValue(KbxCfgFile& file, char const* line, char const* key, double& value, bool integer)
{
    char buf[KbxCfgFile::bufsize];
    if (!file.getStringVal(line, key, buf, sizeof buf)) return 0;
    char* end = buf;
    // strtol clamps a number too large for long, so with a 64-bit long the range test below
    // refuses it instead of letting it wrap. The end pointer catches empty text and trailing
    // characters, as in 12x.
    double const v = integer ? static_cast<double>(std::strtol(buf, &end, 10)) : std::strtod(buf, &end);
    if (end == buf || *end != '\0' || !std::isfinite(v) || (integer && (v < INT_MIN || v > INT_MAX))) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: bad value in forest config: %s", line);
        return -1;
    }
    value = v;
    return 1;
}

// Passes on numberValue's 1, 0 or -1; value is written only on 1, so a bad number leaves the
// caller's earlier value in place.
int intValue(KbxCfgFile& file, char const* line, char const* key, int& value)
{
    double v = 0.0;
    int const found = numberValue(file, line, key, v, true);
    if (found > 0) value = static_cast<int>(v);
    return found;
}

// The reader divides a TIN tile by the tree tiles' rows and columns.
void setDivision(int& member, char const* key, int value)
{
    if (value < 1) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: %s must be at least 1, not %d", key, value);
        return;
    }
    member = value;
}

// The one node of the kind (type code bits) in a tree model; null, logged,
// unless there is exactly one. The model keeps it alive.
NyxNode* onlyNode(NyxGroup& root, std::uint32_t code, char const* what, std::string const& file)
{
    std::vector<KbxRef<NyxNode>> found;
    root.findType(code, found);
    if (found.size() != 1) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: Invalid tree model file: %s (#%s = %zu)", file.c_str(), what,
                           found.size());
        return nullptr;
    }
    return found[0].get();
}

}  // namespace

TzxForestGen::TzxForestGen(TzxTerrain* terrain)
    : terrain_(terrain),
      vertices_(new NyxVertexArray3f),
      tex_coords_(new NyxTexCoordArray2f),
      num_levels_(Tzx::tree_num_levels),
      near_distance_(Tzx::tree_near_distance),
      far_distance_(Tzx::tree_far_distance),
      spread_distance_(Tzx::tree_spread_distance),
      impostor_distance_(Tzx::tree_impostor_distance)
{
    state_.setNewColor(NyxColor4f(1, 1, 1, 1));
    state_.disable(GL_LIGHTING);
    state_.disable(GL_FOG);
    state_.enableTexture(GL_TEXTURE_2D, 0);
    // Modulate multiplies the texture's alpha by the colour's, and the alpha test below keeps only
    // results above 0.4: with colour alpha 0.5 a texel of alpha 1.0 gives 0.5 and stays, one of
    // 0.6 gives 0.3 and is dropped.
    state_.getTextureUnit(0)->environment_ = new NyxTextureEnv(GL_MODULATE);
    state_.enable(GL_BLEND);
    state_.addAttribute(KbxRef<NyxBlendFunc>(new NyxBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA)).get());
    state_.enable(GL_ALPHA_TEST);
    state_.addAttribute(KbxRef<NyxAlphaFunc>(new NyxAlphaFunc(GL_GREATER, 0.4f)).get());
}

TzxForestGen::~TzxForestGen()
{
    // The tiles go first, so any buffer names they hand to releaseBuffers on the way are in the
    // list deleted below. With names queued, a GL context must be current.
    tiles_.clear();
    delete program_;
    if (!released_.empty()) glDeleteBuffers(static_cast<GLsizei>(released_.size()), released_.data());
}

// Deletes nothing itself, so the caller needs no current GL context; redraw deletes the names once
// beginDraw has found one. Zero means no buffer and is skipped.
void TzxForestGen::releaseBuffers(unsigned vbo, unsigned ibo)
{
    std::lock_guard<KbxMutex> lock(released_mutex_);
    for (unsigned name : {vbo, ibo})
        if (name != 0) released_.push_back(name);
}

// Binding a batch changes GL's arrays behind the context's record; the flag tells endDraw to put
// the shared arrays back.
void TzxForestGen::bindBatch(TzxTreeBatch& batch)
{
    batch.bind();
    batch_bound_ = true;
}

// The part before the last slash: data/forest/oak gives data/forest, and a bare oak gives a dot,
// the current directory.
std::string TzxForestGen::textureDir(std::string const& path)
{
    size_t const slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return path.substr(0, slash);
}

// Each line goes to the first key that takes it, and lines no key takes are skipped. Fails when
// the configuration, a tree type's model or the texture cannot be loaded; a bad number is logged
// and the earlier value stays. Needs a current GL context where the vertex program is made.
bool TzxForestGen::initialize(NyxScene* scene, char const* cfg_path)
{
    // The terrain hands over <data dir>/forest/forest.cfg; its directory is
    // the forest directory.
    forest_dir_ = textureDir(cfg_path ? cfg_path : "") + "/";
    has_vertex_program_ = NyxGL::hasARBVertexProgram();
    num_levels_ = Tzx::tree_num_levels;
    near_distance_ = Tzx::tree_near_distance;
    far_distance_ = Tzx::tree_far_distance;
    spread_distance_ = Tzx::tree_spread_distance;
    impostor_distance_ = Tzx::tree_impostor_distance;

    std::string const path = forest_dir_ + "/forest.cfg";
    KbxCfgFile file(path);
    if (file.fail()) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "Couldn't open forest config file %s", path.c_str());
        return false;
    }
    std::string texture_path = forest_dir_ + "/trees.dds";
    char line[KbxCfgFile::bufsize];
    while (file.getLine(line, sizeof line)) {
        std::string value;
        int rows_cols = 0;
        double range = 0.0;
        if (stringValue(file, line, "texture_file", value)) {
            // An empty or refused name keeps the path set before, at first trees.dds.
            if (!value.empty() && plainFileName("texture_file", value)) texture_path = forest_dir_ + "/" + value;
        } else if (int rows = intValue(file, line, "tile_rows", rows_cols)) {
            // A bad number gives -1, which still enters this branch, so the line is not offered to
            // the later keys, but the division stays as it was.
            if (rows > 0) setDivision(tile_rows_, "tile_rows", rows_cols);
        } else if (int cols = intValue(file, line, "tile_cols", rows_cols)) {
            if (cols > 0) setDivision(tile_cols_, "tile_cols", rows_cols);
        } else if (int spread = numberValue(file, line, "spread_range", range, false)) {
            if (spread > 0) spread_range_ = range;
        } else if (file.getStartBlock(line, "tree_type")) {
            // A false here ends the whole load, while a type with an unusable id is only skipped
            // and returns true.
            if (!readTreeType(file, line, scene)) return false;
        } else if (file.getStartBlock(line, "forest_class")) {
            readForestClass(file, line);
        }
    }
    file.close();

    // Loaded after the loop because texture_file may stand on any line, and the last usable name
    // counts.
    if (!loadTexture(scene, texture_path)) return false;
    if (has_vertex_program_) {
        // Frees the program of an earlier call; the new one loads its text in the constructor.
        delete program_;
        program_ = new ARBProgram(GL_VERTEX_PROGRAM_ARB, (Tzx::shader_dir + "/vertexProgramInstancing.vp").c_str());
    }
    return true;
}

// Reads one tree type up to its end block and loads its models only there, so the keys may come in
// any order. line is the caller's buffer and must hold KbxCfgFile::bufsize characters.
bool TzxForestGen::readTreeType(KbxCfgFile& file, char* line, NyxScene* scene)
{
    // Stays -1 when no id line can be read, which the end block refuses.
    int id = -1;
    std::string model, bb_model, value;
    while (file.getLine(line, KbxCfgFile::bufsize)) {
        if (intValue(file, line, "id", id)) {
        } else if (stringValue(file, line, "model", value)) {
            // A refused name empties the path, and loadModel fails on an empty path, so with a
            // valid id the end block fails the whole load rather than leaving a type without a
            // mesh.
            model = !value.empty() && plainFileName("model", value) ? forest_dir_ + "/" + value : "";
        } else if (stringValue(file, line, "bb_model", value)) {
            bb_model = !value.empty() && plainFileName("bb_model", value) ? forest_dir_ + "/" + value : "";
        } else if (file.getEndBlock(line)) {
            if (id < 0) {
                Kbx::log.logPuts(Kbx::LOG_ERROR, "TzxForestGen: Illegal tree type, no ID given!");
                return true;
            }
            // Trees keep their type in a byte; a larger id would also grow
            // the model lists without bound.
            if (id > Tzx::max_tree_type) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: Illegal tree type %d, ids go up to %d!", id,
                                   Tzx::max_tree_type);
                return true;
            }
            if (!loadModel(id, models_, model.c_str(), scene)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: Failed to load tree model %s", model.c_str());
                return false;
            }
            // The same id indexes both lists, so a type's full and billboard meshes are found by
            // one number.
            if (!loadModel(id, bb_models_, bb_model.c_str(), scene)) {
                Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: Failed to load tree billboard model %s",
                                   bb_model.c_str());
                return false;
            }
            return true;
        }
    }
    return true;  // cut off by the end of the file: dropped
}

// Adds the class at its end block; one cut off by the end of the file is dropped. tree_types and
// tree_prob pair up by position, and the order in classes_ is the order getModel searches.
void TzxForestGen::readForestClass(KbxCfgFile& file, char* line)
{
    ForestClass c;
    while (file.getLine(line, KbxCfgFile::bufsize)) {
        if (intValue(file, line, "code", c.code)) {
        } else if (file.getIntArray(line, "tree_types", c.tree_types)) {
        } else if (file.getRealArray(line, "tree_prob", c.tree_prob)) {
        } else if (file.getEndBlock(line)) {
            classes_.push_back(c);
            return;
        }
    }
}

bool TzxForestGen::loadTexture(NyxScene* scene, std::string const& path)
{
    KbxRef<NyxImageIO> reader(NyxImageIO::create(path.c_str(), nullptr));
    if (!reader) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "TzxForestGen: Create image loader failed!");
        return false;
    }
    NyxImage image;
    if (!reader->load(image)) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "couldn't open forest texture!");
        return false;
    }
    reader = nullptr;
    texture_ = new NyxTexture2D(scene ? &scene->texture_manager_ : nullptr);
    texture_->setMinFilter(GL_LINEAR_MIPMAP_LINEAR);
    texture_->setImage(image, 0);
    // Puts the texture into the state that beginDraw applies, on the unit the constructor enabled.
    state_.setTexture(texture_.get(), 0);
    return true;
}

// Appends the model's vertices to the shared arrays and its triangles, renumbered, to the list
// entry for id, which must not be negative. An id given twice adds to the same entry, so its
// meshes are joined.
bool TzxForestGen::loadModel(int id, std::vector<KbxRef<NyxIndexArray16>>& list, char const* path, NyxScene* scene)
{
    std::string const file = path ? path : "";
    NyxNativeIO io;
    KbxRef<NyxGroup> root = file.empty() ? KbxRef<NyxGroup>() : io.load(scene, file.c_str(), textureDir(file).c_str(), nullptr);
    if (!root) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxTreeRender: Couldn't open tree model file: %s", file.c_str());
        return false;
    }
    // The cast is unchecked: it relies on the type code to pick out only nodes of this class.
    auto* group = static_cast<NyxVertexArrayGroup*>(onlyNode(*root, 0x200000, "vertex arrays", file));
    if (!group) return false;
    NyxVertexArray const* vertices = group->vertex_array_.get();
    NyxTexCoordArray const* coords = group->texcoord_arrays_.empty() ? nullptr : group->texcoord_arrays_[0].get();
    // One index serves both arrays, so each vertex needs its own texture coordinate.
    if (!vertices || !coords || vertices->getSize() != coords->getSize()) {
        Kbx::log.logPuts(Kbx::LOG_ERROR, "TzxForestGen: illegal vertex data!");
        return false;
    }
    // The vertices already there shift this model's indices: with base 100, its index 3 is stored
    // as 103.
    int const base = vertices_->getSize();
    int const count = vertices->getSize();
    // Indices are 16 bits wide: past the limit the triangles of this model
    // would wrap onto the vertices of earlier ones.
    if (base + count > Tzx::max_tree_vertices) {
        Kbx::log.logPrintf(Kbx::LOG_ERROR,
                           "TzxForestGen: Too many tree vertices: %s needs %d beside %d, at most %d in all",
                           file.c_str(), count, base, Tzx::max_tree_vertices);
        return false;
    }
    for (int i = 0; i < count; ++i) {
        vertices_->addPoint3d(vertices->getPoint3d(i));
        AmxPoint3d const uv = coords->getPoint3d(i);
        tex_coords_->addPoint3d(AmxPoint3d(uv.x, uv.y, 0.0));
    }

    auto* render = static_cast<NyxIndexRender*>(onlyNode(*root, 0x4000, "index arrays", file));
    if (!render) return false;
    while (static_cast<int>(list.size()) <= id) list.emplace_back(new NyxIndexArray16(GL_TRIANGLES));
    // The list has been padded with empty entries up to id: on an empty list, id 2 makes entries
    // 0, 1 and 2.
    NyxIndexArray16& entry = *list[static_cast<size_t>(id)];
    entry.mode_ = GL_TRIANGLES;
    for (KbxRef<NyxIndexArray> const& array : render->getIndexArrays()) {
        if (!array) continue;
        // The arrays are joined into one triangle list, where the indices of a strip or fan would
        // form wrong triangles.
        if (array->mode_ != GL_TRIANGLES) {
            Kbx::log.logPrintf(Kbx::LOG_ERROR, "TzxForestGen: Invalid tree model file: %s (mesh type = 0x%lx)",
                               file.c_str(), array->mode_);
            return false;
        }
        for (int i = 0, n = array->getSize(); i < n; ++i)
            entry.append(static_cast<std::uint16_t>(array->getIndex(i) + base));
    }
    return true;
}

int TzxForestGen::getModel(int code) const
{
    int const num_models = static_cast<int>(models_.size());
    for (ForestClass const& c : classes_) {
        // A class with code -1 matches any code. Classes are tried in file order, so placed last
        // it serves as the fallback.
        if (c.code != code && c.code != -1) continue;
        // The low 15 bits give 0 to 32767, so u runs from 0 to 1 with both ends included.
        float const u = static_cast<float>(random() & 0x7FFF) / 32767.0f;
        double sum = 0.0;
        for (size_t m = 0; m < c.tree_prob.size(); ++m) {
            sum += c.tree_prob[m];
            if (u < sum && m < c.tree_types.size() && c.tree_types[m] >= 0 && c.tree_types[m] < num_models)
                return c.tree_types[m];
        }
    }
    return -1;
}

void TzxForestGen::drawTriangles(KbxRef<NyxIndexArray16> const& triangles)
{
    if (triangles) triangles->drawElements();
}

// The result is in thousands of trees per second: 5000 trees in 0.01 s give 500. The negated test
// also turns away a time that is not a number; -1 says there is no rate, and rates past int are
// capped.
int TzxForestGen::treesPerSecond(int trees, double seconds)
{
    if (!(seconds > 0.0)) return -1;
    double const rate = trees / seconds / 1000.0;
    return rate >= INT_MAX ? INT_MAX : static_cast<int>(rate);
}

// Pushes the context's state and vertex state, which endDraw pops in reverse order. On false
// nothing was pushed, and endDraw must not be called.
bool TzxForestGen::beginDraw()
{
    NyxContext* context = NyxContext::getCurrent();
    if (!context) return false;
    context->pushState();
    context->apply(state_);
    context->pushVertexState();
    // A colour array would hide the fading level's alpha.
    context->applyNormalArray(nullptr);
    context->applyColorArray(nullptr);
    context->applyVertexArray(vertices_);
    context->applyTexCoordArrays({tex_coords_});
    // Kept in a member so that endDraw disables exactly what was enabled here.
    drawing_instanced_ = has_vertex_program_ && program_;
    if (drawing_instanced_) {
        glEnable(GL_VERTEX_PROGRAM_ARB);
        program_->bind();
    }
    return true;
}

void TzxForestGen::endDraw()
{
    if (batch_bound_) {
        // GL back to the shared arrays the context's record holds.
        TzxTreeBatch::unbind();
        vertices_->apply();
        tex_coords_->apply(0);
        batch_bound_ = false;
    }
    if (drawing_instanced_) glDisable(GL_VERTEX_PROGRAM_ARB);
    drawing_instanced_ = false;
    // With an index buffer left bound, GL would read later client-side index pointers as offsets
    // into it.
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    NyxContext* context = NyxContext::getCurrent();
    context->popVertexState();
    context->popState();
}

void TzxForestGen::redraw(NyxCamera const& camera, AmxTransform3f const& view)
{
    if (!beginDraw()) {
        // The queue lasts for one pass; without a context the tiles are dropped too, or they would
        // pile up and be kept alive.
        tiles_.clear();
        return;
    }
    {
        // The lock covers only the delete, so a thread in releaseBuffers does not wait for the
        // drawing.
        std::lock_guard<KbxMutex> lock(released_mutex_);
        if (!released_.empty()) glDeleteBuffers(static_cast<GLsizei>(released_.size()), released_.data());
        released_.clear();
    }
    draw_calls_ = 0;
    int const frame = terrain_ ? terrain_->frameNumber() : 0;
    // The tree counters add up over the passes of one frame and restart when the frame number
    // changes, while draw_calls_ restarts with each pass.
    if (frame != stats_frame_) {
        Tzx::num_trees_l0 = 0;
        Tzx::num_trees_l1 = 0;
        stats_frame_ = frame;
    }
    double const t0 = KbxTime::epoch();
    AmxPoint3d const& p = TzxTerrain::cam_pos_;
    double const r = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
    // Latitude and longitude of the camera as seen from the origin, in degrees: a point on the
    // positive z axis gives acos(1) = 0 and so latitude 90, one on the positive x axis gives 0 and
    // 0. The test on r keeps a camera at the origin from dividing by zero.
    double const lat = r > 0.0 ? 90.0 - std::acos(p.z / r) * 180.0 / Amx::pi : 0.0;
    double const lon = std::atan2(p.y, p.x) * 180.0 / Amx::pi;
    for (KbxRef<TzxTreeTile> const& tile : tiles_) {
        tile->redraw(camera, view, lat, lon);
        NyxFlushPace::tick();
    }
    tiles_.clear();
    // The clock may not advance over a short pass: then the last rate stays.
    int const rate = treesPerSecond(Tzx::num_trees_l0 + Tzx::num_trees_l1, KbxTime::epoch() - t0);
    if (rate >= 0) Tzx::trees_per_second = rate;
    endDraw();
}
