#pragma once
// The vertex, normal, colour and texture-coordinate arrays GL draws from at
// the moment. Vertex array groups make theirs current through it, so a switch
// to the array already current costs nothing, and index render nodes check
// their indices against it before they draw. One record serves the thread
// that owns the GL context.

#include <vector>

#include "KbxRef.h"
#include "NyxColorArray.h"
#include "NyxNormalArray.h"
#include "NyxTexCoordArray.h"
#include "NyxVertexArray.h"

class NyxVertexState {
public:
    static NyxVertexState& get();

    // Each makes its array current (null disables the client state); an
    // array with the data of the current one is not applied again.
    void setVertexArray(NyxVertexArray* array);
    void setNormalArray(NyxNormalArray* array);
    void setColorArray(NyxColorArray* array);
    // Entry i on texture unit i; units beyond the list are switched off.
    void setTexCoordArrays(std::vector<KbxRef<NyxTexCoordArray>> const& arrays);

    void push();
    // Back to the arrays pushed last; nothing when none were pushed.
    void pop();

    NyxVertexArray* vertexArray() const { return vertex_.get(); }
    NyxNormalArray* normalArray() const { return normal_.get(); }
    NyxColorArray* colorArray() const { return color_.get(); }
    std::vector<KbxRef<NyxTexCoordArray>> const& texCoordArrays() const { return texcoords_; }

    // The vertices a draw may index: the smallest count among the current
    // arrays, 0 without a vertex array.
    int drawableCount() const;
    // Forgets everything without a GL call, for a fresh GL context.
    void reset();

private:
    struct Saved {
        KbxRef<NyxVertexArray> vertex;
        KbxRef<NyxNormalArray> normal;
        KbxRef<NyxColorArray> color;
        std::vector<KbxRef<NyxTexCoordArray>> texcoords;
    };

    KbxRef<NyxVertexArray> vertex_;
    KbxRef<NyxNormalArray> normal_;
    KbxRef<NyxColorArray> color_;
    std::vector<KbxRef<NyxTexCoordArray>> texcoords_;
    std::vector<Saved> stack_;
};
