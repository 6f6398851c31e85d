#pragma once
// A drawable world: the root of a node tree with the render context that
// records its GL state and the texture manager that keeps its models'
// textures within budget. It numbers the frames it draws; the render
// traversal keys its per-frame visibility cache on that number and the
// groups the age of their display lists. It also finds the nodes under a
// window position.
//
//   NyxScene scene;                      // its context becomes current
//   scene.root_->addChild(model);        //   when none was
//   scene.redraw(camera);                // one frame
//   scene.pick(camera, x, y, nodes);     // nearest first
//
// Only the drawing thread uses it. The frame counter has one owner: a full
// redraw advances it once; passes over subtrees, picks and further passes
// of the same frame (shadow maps) leave it alone. A frame with a pass
// before its drawing (one that fills the visibility cache) is
// beginFrame(), that pass, then drawFrame(camera).

#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxColor.h"
#include "NyxContext.h"
#include "NyxFBOTexture.h"
#include "NyxPBuffer.h"
#include "NyxPickVisitor.h"
#include "NyxProgram.h"
#include "NyxTextureManager.h"
#include "NyxTransform.h"

class NyxCamera;

class NyxScene {
public:
    NyxScene();
    // Releases the nodes below the root while the context and the texture
    // manager still exist.
    ~NyxScene();
    NyxScene(NyxScene const&) = delete;
    NyxScene& operator=(NyxScene const&) = delete;

    // A start-up hook; does nothing.
    void initialize(int argc, char** argv);

    // One frame: the next frame number, the camera loaded, the whole tree
    // drawn, then textures beyond the budget freed.
    void redraw(NyxCamera const* camera);
    // The two halves of redraw: the next frame number; the drawing.
    void beginFrame() { ++frame_; }
    void drawFrame(NyxCamera const* camera);
    // One subtree with the scene's context, in the current frame and with
    // the GL matrices as they are.
    void redraw(NyxCamera const* camera, NyxNode* node);
    // Where the subtree's plain opaque draws would cover the window, the
    // depth buffer is set to its nearest value; colours are left alone.
    // Drawn first, a subtree that is later drawn over everything else (a
    // cockpit) keeps the passes in between from filling pixels it hides:
    // their depth-tested fragments fail there. Everything that might not
    // cover what it rasterizes (blended, alpha-tested, a display list, an
    // impostor...) is left out. Same camera and frame as the later pass;
    // the visibility cache is left as it was.
    void drawOccluders(NyxCamera const* camera, NyxNode* node);

    // The subtree with the shadows of a directional light: its depths seen
    // from the light into the shadow map, then the subtree drawn through the
    // shadow program. light_dir points from the scene to the light, up is
    // the upward hint of the light's view. Leaves depth test, face culling,
    // the program, the shadow map on its unit and a white colour in effect.
    // Nothing without frame buffers; without $NYX2_HOME (no shader files)
    // the subtree is drawn without shadows. A further pass of the frame: the
    // frame number stays.
    void redrawShadow(NyxCamera const* camera, NyxNode* node, AmxVector3f const& light_dir, AmxVector3f const& up);
    // The light's view of a subtree of the given radius for a shadow map of
    // size pixels: an orthographic box around the origin seen from
    // 1.5 radius along light_dir.
    static void setShadowCamera(NyxCamera& light, float radius, AmxVector3f const& light_dir, AmxVector3f const& up,
                                int size);
    // Clip space [-1, 1] to texture space [0, 1] in x, y and z.
    static AmxTransform3f shadowBias();

    // The render nodes under window position (x, y), measured from the
    // top-left corner, nearest first; their number. The projection matrix
    // is left as found, the model-view matrix at the camera's view.
    int pick(NyxCamera const* camera, int x, int y, std::vector<NyxPickVisitor::HitRecord>& hits);
    int pick(NyxCamera const* camera, int x, int y, std::vector<KbxRef<NyxNode>>& nodes);

    // A new offscreen surface in place of the previous one; its initialize.
    bool initPBuffer(int width, int height, unsigned long flags, bool shared_context, bool share_with_current);
    // Drawing goes into the surface, which must have been made, or back.
    bool enablePBuffer();
    void disablePBuffer();
    // Left and released; nothing without a surface.
    void destroyPBuffer();

    KbxRef<NyxTransform> root_;
    NyxContext context_;
    NyxTextureManager texture_manager_;
    // The current frame; -1 before the first.
    int frame_ = -1;
    // The frame in which the texture manager last freed textures, -1 for
    // none yet: display lists compiled in it or before may name textures
    // that no longer exist (the eviction comes at the end of its frame).
    int list_stamp_ = -1;
    // Drawing colour of highlighted render nodes.
    NyxColor4f highlight_color_{0, 1, 0, 1};
    KbxRef<NyxPBuffer> pbuffer_;

    // Made by the first shadow pass that gets that far, then reused.
    KbxRef<NyxFBOTexture> shadow_texture_;
    KbxRef<NyxProgram> shadow_program_;
    int shadow_size_ = 2048;
    int shadow_depth_bits_ = 24;
    int shadow_unit_ = 2;

private:
    // A further pass of the frame over a subtree, blended nodes last.
    void drawPass(NyxCamera const* camera, NyxNode* node);
    // Without $NYX2_HOME the shadow passes are skipped, said once.
    bool shadow_home_logged_ = false;
};
