/*
 * Owns a GL program object, links it from a list of shaders and feeds it its uniforms. Linking is
 * lazy: a change to the shader list, cleared uniforms or a loaded record set needs_link_, and the
 * next apply() links, makes the program current and then sends the uniforms. A failed link drops
 * the handle and clears needs_link_, so drawing falls to fixed function until something sets the
 * flag again. load() and save() carry shader names, sources and uniform values, no GL object.
 */
#include "NyxProgram.h"

// GL 2.0's names of the ARB shader-object calls (see NyxShader.cpp).
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <GL/glu.h>

#include <cstdint>

#include "KbxLogger.h"
#include "NyxGLSLLog.h"
#include "NyxObjectIO.h"

// While false, apply() returns before its first GL call, so whatever program GL has current stays
// current.
bool Nyx::use_shaders = true;

NyxProgram::~NyxProgram() { clear(); }

// Makes no GL call: the shader is compiled if need be and attached by the next link.
void NyxProgram::addShader(NyxShader* shader) {
    shaders_.push_back(shader);
    needs_link_ = true;
}

void NyxProgram::deleteProgram() {
    if (handle_) glDeleteProgram(handle_);
    handle_ = 0;
}

namespace {

char const* gluText(GLenum error) { return reinterpret_cast<char const*>(gluErrorString(error)); }

void* asPointer(unsigned handle) { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(handle)); }

}  // namespace

bool NyxProgram::linkProgram() {
    if (shaders_.empty()) {
        glUseProgram(0);
        return false;
    }
    // A relink compiles the shaders anew as well: clear() drops their handles, and getHandle()
    // below makes fresh ones from the stored source or file.
    if (handle_) {
        deleteProgram();
        for (KbxRef<NyxShader> const& shader : shaders_) shader->clear();
    }
    // Reported once: a broken program is not linked again every frame, only
    // when its shaders change and needs_link_ is set again.
    auto const failed = [this] {
        deleteProgram();
        needs_link_ = false;
        return false;
    };
    handle_ = glCreateProgram();
    if (!handle_) {
        Kbx::logError() << "NyxProgram: glCreateProgramObjectARB failed!" << Kbx::endl;
        return failed();
    }
    for (KbxRef<NyxShader> const& shader : shaders_) {
        // Compiles here when the shader is dirty. A handle of 0 makes glAttachShader raise an
        // error, which ends the link below.
        unsigned const shader_handle = shader->getHandle();
        glAttachShader(handle_, shader_handle);
        if (GLenum const error = glGetError(); error != GL_NO_ERROR) {
            Kbx::logError() << "glAttachObjectARB(" << asPointer(handle_) << "," << asPointer(shader_handle)
                            << ") failed: " << gluText(error) << Kbx::endl;
            return failed();
        }
    }
    glLinkProgram(handle_);
    if (GLenum const error = glGetError(); error != GL_NO_ERROR) {
        Kbx::logError() << "glLinkProgramARB failed: " << gluText(error) << Kbx::endl;
        return failed();
    }
    GLint linked = 0;
    glGetProgramiv(handle_, GL_LINK_STATUS, &linked);
    if (!linked) {
        Nyx::logInfoLog(handle_, Kbx::LOG_ERROR, "NyxProgram: link failed", true, true);
        return failed();
    }
    Nyx::logInfoLog(handle_, Kbx::LOG_INFO, "NyxProgram: info log", true, false);
    // A new program object starts with every uniform at zero.
    for (NyxUniform& uniform : uniforms_) uniform.changed_ = true;
    needs_link_ = false;
    dirty_ = true;
    return true;
}

void NyxProgram::clearUniforms() {
    uniforms_.clear();
    needs_link_ = true;
}

void NyxProgram::clear() {
    deleteProgram();
    shaders_.clear();
    clearUniforms();
}

void NyxProgram::apply() {
    if (!Nyx::use_shaders) return;
    if (needs_link_) {
        // With no shaders the handle becomes 0, and the glUseProgram below then selects fixed
        // function.
        if (shaders_.empty()) {
            deleteProgram();
            needs_link_ = false;
        } else if (!linkProgram()) {
            // Nothing of this program may draw; fixed function does.
            glUseProgram(0);
            return;
        }
    }
    // glUniform calls act on the current program, so this has to come before the uniforms are
    // sent.
    glUseProgram(handle_);
    for (NyxUniform& uniform : uniforms_) uniform.apply();
    dirty_ = false;
}

namespace {

bool fail(char const* what) {
    Kbx::log.logPrintf(Kbx::LOG_ERROR, "NyxProgram: %s", what);
    return false;
}

}  // namespace

// Record order: inline flag, shader count, shaders, uniform count, uniforms. Nothing is compiled
// or linked before the next link.
bool NyxProgram::load(NyxObjectIO& stream) {
    std::uint8_t flag;
    std::uint16_t count;
    if (!stream.read(flag) || !stream.read(count)) return fail("record cut short");
    inline_sources_ = flag != 0;
    // A shader record is at least a type and an empty name: 6 bytes.
    if (!stream.holds(count, 6)) return fail("shader count beyond the file");
    // The check above bounds this allocation: a count of 65535 needs 393210 bytes still in the
    // stream.
    shaders_.resize(count);
    for (KbxRef<NyxShader>& shader : shaders_) {
        shader = new NyxShader;
        if (!shader->load(stream, inline_sources_)) return fail("shader record cut short");
    }
    if (!stream.read(count)) return fail("record cut short");
    if (!stream.holds(count, 6)) return fail("uniform count beyond the file");
    // Each copy carries the pointer to this program, through which NyxUniform::apply() finds the
    // handle.
    uniforms_.assign(count, NyxUniform(this, std::string()));
    for (NyxUniform& uniform : uniforms_)
        if (!uniform.load(stream)) return fail("uniform record damaged");
    needs_link_ = true;
    return true;
}

bool NyxProgram::save(NyxObjectIO& stream) const {
    // Counts are stored in 16 bits: 65536 entries would be written as 0, so they are refused
    // before anything is written.
    if (shaders_.size() > UINT16_MAX || uniforms_.size() > UINT16_MAX) return false;
    if (!stream.write(std::uint8_t(inline_sources_ ? 1 : 0)) ||
        !stream.write(static_cast<std::uint16_t>(shaders_.size())))
        return false;
    for (KbxRef<NyxShader> const& shader : shaders_)
        if (!shader->save(stream, inline_sources_)) return false;
    if (!stream.write(static_cast<std::uint16_t>(uniforms_.size()))) return false;
    for (NyxUniform const& uniform : uniforms_)
        if (!uniform.save(stream)) return false;
    return true;
}
