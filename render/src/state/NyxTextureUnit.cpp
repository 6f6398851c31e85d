#include "NyxTextureUnit.h"

#include <GL/gl.h>

#include <vector>

#include "KbxLogger.h"
#include "NyxObjectIO.h"
#include "NyxState.h"
#include "NyxSwitchSetIO.h"
#include "NyxTexture2D.h"
#include "NyxTextureManager.h"
#include "NyxTextureEnv.h"
#include "NyxTextureGen.h"

NyxTextureUnit::NyxTextureUnit() = default;
NyxTextureUnit::~NyxTextureUnit() = default;
NyxTextureUnit::NyxTextureUnit(NyxTextureUnit const&) = default;
NyxTextureUnit& NyxTextureUnit::operator=(NyxTextureUnit const&) = default;
NyxTextureUnit::NyxTextureUnit(NyxTextureUnit&&) noexcept = default;
NyxTextureUnit& NyxTextureUnit::operator=(NyxTextureUnit&&) noexcept = default;

void NyxTextureUnit::enable(std::uint32_t mode) {
    enabled_.insert(mode);
    disabled_.erase(mode);
}

void NyxTextureUnit::disable(std::uint32_t mode) {
    disabled_.insert(mode);
    enabled_.erase(mode);
}

namespace {

// Selects GL unit n if the record has another one active, and returns the
// record's unit n, grown to it.
NyxTextureUnit& selectUnit(NyxState& current, int n) {
    if (current.getActiveTextureUnit() != n) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(n));
        current.setActiveTextureUnit(n);
    }
    return *current.getTextureUnit(n);
}

void switchOn(std::set<std::uint32_t> const& modes, NyxTextureUnit& c) {
    for (std::uint32_t mode : modes)
        if (!c.isEnabled(mode)) {
            glEnable(mode);
            c.enable(mode);
        }
}

void switchOff(std::uint32_t mode, NyxTextureUnit& c) {
    if (!c.isEnabled(mode)) return;
    glDisable(mode);
    c.disable(mode);
}

}  // namespace

void NyxTextureUnit::apply(NyxState& current, int n) const {
    NyxTextureUnit& c = selectUnit(current, n);
    switchOn(enabled_, c);
    for (std::uint32_t mode : disabled_)
        if (!c.isDisabled(mode)) switchOff(mode, c);
    if (texture_) texture_->apply(c);
    if (environment_) environment_->apply(c);
    if (generator_) generator_->apply(c);
}

void NyxTextureUnit::restore(NyxState& current, int n) const {
    NyxTextureUnit& c = selectUnit(current, n);
    switchOn(enabled_, c);
    // Gathered first: switching off changes c's sets.
    std::vector<std::uint32_t> off;
    for (std::uint32_t mode : c.enabled_)
        if (!isEnabled(mode)) off.push_back(mode);
    for (std::uint32_t mode : disabled_)
        if (!c.isDisabled(mode)) off.push_back(mode);
    for (std::uint32_t mode : off) switchOff(mode, c);
    if (texture_)
        texture_->apply(c);
    else
        c.texture_ = nullptr;
    if (environment_) {
        environment_->apply(c);
    } else {
        // Forgotten, the environment must not stay in GL either: the next
        // state without one would draw with whichever was applied last.
        if (c.environment_ && c.environment_->mode_ != GL_MODULATE)
            glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        c.environment_ = nullptr;
    }
    if (generator_)
        generator_->apply(c);
    else
        c.generator_ = nullptr;
}

void NyxTextureUnit::restoreUnchanged(NyxState& current, int n) {
    NyxTextureUnit& c = selectUnit(current, n);
    // Held here: applying assigns them to c again.
    if (KbxRef<NyxTexture> const texture = c.texture_) texture->apply(c);
    if (KbxRef<NyxTextureEnv> const environment = c.environment_) environment->apply(c);
    if (KbxRef<NyxTextureGen> const generator = c.generator_) generator->apply(c);
}

bool NyxTextureUnit::save(NyxObjectIO& stream) const {
    writeSwitchSets(stream, enabled_, disabled_);
    // Textures without a record of their own leave their header alone.
    stream.writeObject(texture_.get());
    stream.writeObject(environment_.get());
    stream.writeObject(generator_.get());
    return true;
}

namespace {

bool fail(char const* what) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxTextureUnit: %s", what);
    return false;
}

// Reads an environment or generator record after its header: a reference
// gives the object read before if it is of the class, a new record a new
// object, anything else none.
template <class A>
bool loadAttribute(NyxObjectIO& stream, KbxRef<A>& slot, A* fresh) {
    KbxRef<A> made = fresh;
    std::uint32_t code;
    std::int32_t id;
    if (!stream.readRecord(code, id)) return fail("record cut short");
    if (code == NyxObjectIO::reference_code) {
        slot = dynamic_cast<A*>(stream.findObject(id));
    } else if (code == A::Type()) {
        slot = made;
        if (!made->load(stream)) return fail("texture attribute cut short");
        stream.addObject(id, made.get());
    }
    return true;
}

}  // namespace

bool NyxTextureUnit::load(NyxObjectIO& stream, NyxTextureManager* manager, char const* texture_dir) {
    if (char const* why = readSwitchSets(stream, *this, "mode count beyond the file")) return fail(why);
    if (!loadTexture(stream, manager, texture_dir)) return false;
    return loadAttribute(stream, environment_, new NyxTextureEnv(GL_MODULATE)) &&
           loadAttribute(stream, generator_, new NyxTextureGen);
}

bool NyxTextureUnit::loadTexture(NyxObjectIO& stream, NyxTextureManager* manager, char const* texture_dir) {
    std::uint32_t code;
    std::int32_t id;
    if (!stream.readRecord(code, id)) return fail("record cut short");
    if (code == NyxObjectIO::reference_code) {
        texture_ = dynamic_cast<NyxTexture*>(stream.findObject(id));
        return true;
    }
    if (code != NyxTexture2D::Type()) return true;
    std::uint32_t format;
    std::string name;
    if (!stream.read(format) || !stream.readString(name)) return fail("texture record cut short");
    if (format >= NyxImage::NUM_FORMATS) return fail("texture record names no pixel format");
    // Model files name a file, never a path: a name with directories is cut
    // to its last part, so it cannot reach outside the texture directory.
    std::string const bare = NyxTexture2D::bareFileName(name);
    if (bare != name)
        Kbx::log.logPrintf(Kbx::LOG_WARNING, "NyxTextureUnit: texture name %s read as \"%s\"", name.c_str(),
                           bare.c_str());
    if (bare.empty()) {
        // No file to read: a texture of its own without image.
        texture_ = new NyxTexture2D(manager, static_cast<NyxImage::Format>(format));
    } else {
        texture_ = NyxTexture2D::forFile(texture_dir ? std::string(texture_dir) + "/" + bare : bare,
                                         static_cast<NyxImage::Format>(format), manager);
    }
    NyxTexture* t = texture_.get();
    std::uint32_t wrap_s, wrap_t, mag_filter, min_filter;
    float anisotropy;  // the texture keeps the level it was made with
    if (!stream.read(wrap_s) || !stream.read(wrap_t) || !stream.read(mag_filter) || !stream.read(min_filter) ||
        !stream.read(anisotropy))
        return fail("texture record cut short");
    // A shared texture may be drawn on the GL thread right now.
    t->setParameters(wrap_s, wrap_t, mag_filter, min_filter);
    stream.addObject(id, t);
    return true;
}
