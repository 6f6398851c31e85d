#pragma once
// The record of the GL state of one drawing context. Render states are
// applied to it and undone as differences against the record, so GL hears
// of a change only where the record says the value changes. The record is
// never compared with GL: state changed behind its back stays outside it.
//
// One context is current for the whole process; drawing code reaches it
// through getCurrent(). Not thread safe: the thread owning the GL context
// uses it.

#include <cstdint>
#include <typeinfo>
#include <utility>
#include <vector>

#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxColorArray.h"
#include "NyxColorAttribute.h"
#include "NyxLight.h"
#include "NyxNormalArray.h"
#include "NyxState.h"
#include "NyxTexCoordArray.h"
#include "NyxTextureUnit.h"
#include "NyxVertexArray.h"

class NyxContext {
public:
    // The first context made while none is current becomes current.
    NyxContext();
    // Leaves no current context when this one was current. No GL call.
    ~NyxContext();
    NyxContext(NyxContext const&) = delete;
    NyxContext& operator=(NyxContext const&) = delete;

    static NyxContext* getCurrent() { return current_; }
    NyxContext* makeCurrent();

    // Capabilities, attributes (by identity, or when dirty), texture units
    // and the active unit, each only where the record differs.
    void apply(NyxState& state);
    // Back to a saved state; attribute types set since are reset to their
    // defaults, which are added to saved.
    void restore(NyxState& saved);
    // Saves the record to return to. Only what changes after it is kept,
    // as it was: a record copy per push costs more than the state it undoes.
    void pushState();
    // As restore() with the record saved by the last push, then drops it.
    // Refused, with a log line, on an empty stack.
    void popState();
    size_t stackDepth() const { return levels_.size(); }

    void enable(std::uint32_t cap);
    // Only when the record has the capability on.
    void disable(std::uint32_t cap);
    // Unconditionally applied and recorded.
    void applyAttribute(NyxStateAttribute* attribute);
    // Sets the context's own colour attribute in place and applies it.
    void setColor(NyxColor4f const& color);

    void setActiveTextureUnit(int unit);
    // Records that GL unit n holds texture, bound by the caller.
    void setUnitTexture(int unit, NyxTexture* texture);
    void enableTexture(std::uint32_t target, int unit);
    void disableTexture(std::uint32_t target, int unit);
    // Switches texturing off on GL unit n but leaves its record to the
    // caller, which drops it.
    void disableTextureUnit(int unit);
    // Every recorded unit and texture-coordinate array off, and their
    // records emptied.
    void disableTexturing();

    // Client arrays. Null switches the kind off; an array whose data is
    // that of the bound one is not applied again.
    void applyVertexArray(KbxRef<NyxVertexArray> const& array);
    void applyNormalArray(KbxRef<NyxNormalArray> const& array);
    void applyColorArray(KbxRef<NyxColorArray> const& array);
    // Position n on texture unit n, by the same rule; units beyond the list
    // are switched off.
    void applyTexCoordArrays(std::vector<KbxRef<NyxTexCoordArray>> const& arrays);
    // Off on one unit; the list is shortened when it is the last position,
    // else that position becomes null. Positions outside the list are
    // ignored.
    void disableTexCoordArray(int unit);
    void pushVertexState();
    // Back to the arrays pushed last; empty stacks are skipped.
    void popVertexState();
    size_t vertexStackDepth() const { return vertex_stack_.size(); }

    NyxVertexArray* vertexArray() const { return vertex_.get(); }
    NyxNormalArray* normalArray() const { return normal_.get(); }
    NyxColorArray* colorArray() const { return color_array_.get(); }
    std::vector<KbxRef<NyxTexCoordArray>> const& texCoordArrays() const { return texcoords_; }
    // The vertices a draw may index: the smallest count among the bound
    // arrays, 0 without a vertex array.
    int drawableCount() const;

    NyxState const& getRecord() const { return record_; }
    // Lights bound to GL_LIGHT0 + position; the render traversal fills it.
    std::vector<KbxRef<NyxLight>>& lights() { return lights_; }
    // A unit record for drawing code of its own (the shadow pass); the
    // context never touches it.
    NyxTextureUnit& spareTextureUnit() { return spare_unit_; }

private:
    void applyCapabilities(NyxState const& state);

    // What one open push has to return to: the record's entries as they
    // were when first changed after it, in the journals from its marks on.
    // An entry is kept for the push below when that one has none of its own.
    struct Level {
        size_t caps, attributes, units;
        size_t unit_count;
        int active_unit;
    };
    struct CapEntry {
        std::uint32_t cap;
        bool enabled;
    };
    struct AttributeEntry {
        std::uint32_t code;
        KbxRef<NyxStateAttribute> attribute;
    };
    struct UnitEntry {
        int index;
        NyxTextureUnit unit;
    };
    // Called before the record's entry changes.
    void touchCap(std::uint32_t cap);
    void touchAttribute(std::uint32_t code);
    void touchUnit(size_t index);
    void popLevel();
    // One default per attribute class, made once: a pop resets a type set
    // since the push with it. Never changed, so it may be shared.
    NyxStateAttribute* defaultLike(NyxStateAttribute const& attribute);
    bool isDefault(NyxStateAttribute const* attribute) const;

    std::vector<Level> levels_;
    std::vector<CapEntry> cap_log_;
    std::vector<AttributeEntry> attribute_log_;
    std::vector<UnitEntry> unit_log_;
    std::vector<std::pair<std::type_info const*, KbxRef<NyxStateAttribute>>> defaults_;
    NyxState record_;
    std::vector<KbxRef<NyxLight>> lights_;
    KbxRef<NyxColorAttribute> color_;
    NyxTextureUnit spare_unit_;

    KbxRef<NyxVertexArray> vertex_;
    KbxRef<NyxNormalArray> normal_;
    KbxRef<NyxColorArray> color_array_;
    std::vector<KbxRef<NyxTexCoordArray>> texcoords_;
    std::vector<KbxRef<NyxVertexArray>> vertex_stack_;
    std::vector<KbxRef<NyxNormalArray>> normal_stack_;
    std::vector<KbxRef<NyxColorArray>> color_stack_;
    std::vector<std::vector<KbxRef<NyxTexCoordArray>>> texcoord_stack_;

    static NyxContext* current_;
};
