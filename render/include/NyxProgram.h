#pragma once
// A GLSL program as a render-state attribute: applying it links it when
// needed, makes it GL's current program and sends the uniforms that
// changed. Users append shaders and uniforms to the public lists; who
// changes shaders_ directly sets needs_link_.

#include <cstdint>
#include <vector>

#include "KbxRef.h"
#include "NyxShader.h"
#include "NyxStateAttribute.h"
#include "NyxUniform.h"

namespace Nyx {
// While false, applying a program does nothing at all.
extern bool use_shaders;
}  // namespace Nyx

class NyxProgram : public NyxStateAttribute {
public:
    static constexpr std::uint32_t Type() { return 0x4000011; }

    NyxProgram() { type_ = Type(); }
    // Deletes the program object.
    ~NyxProgram() override;
    // The GL object has one owner.
    NyxProgram(NyxProgram const&) = delete;
    NyxProgram& operator=(NyxProgram const&) = delete;

    void addShader(NyxShader* shader);
    // Compiles the shaders again and links a new program object. False, with
    // the GL info log in the program log, when a call fails or the link
    // status is false; the program then has no object and is not linked
    // again until needs_link_ is set. On success every uniform is marked
    // changed: a new program object starts with its uniforms at zero.
    bool linkProgram();
    void clearUniforms();
    // The program object, the shaders and the uniforms go.
    void clear();

    void apply() override;
    KbxRef<NyxStateAttribute> cloneType() const override { return new NyxProgram; }
    // Linked since the last apply.
    bool isDirty() const override { return dirty_; }

    // The program record: inline-source flag, shaders, uniforms. load fails
    // with a log line on a cut record.
    bool load(NyxObjectIO& stream) override;
    bool save(NyxObjectIO& stream) const override;

    unsigned getHandle() const { return handle_; }

    std::vector<KbxRef<NyxShader>> shaders_;
    std::vector<NyxUniform> uniforms_;
    bool needs_link_ = false;
    bool inline_sources_ = false;

private:
    void deleteProgram();

    unsigned handle_ = 0;
    bool dirty_ = false;
};
