#pragma once
// The 3-D model of one aircraft, exterior or cockpit, with everything that
// moves on it. The model is an already loaded subtree; the parts that move
// are found by the names their author gave them ("aileron control",
// "roll_" + gear part name, "prop_moving", ...), so the names are the
// contract with every model file. Also puts the registration and the
// competition number on their nodes and keeps the canopy reflection.
//
//   VskAircraftVisual* v = new VskAircraftVisual(settings);
//   v->initialize(model, aircraft);         // root -> CG -> model
//   v->initializeGearNodes(aircraft);
//   per frame: updateControls, updateCG, updateAnimations

#include <list>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "KbxRef.h"
#include "NyxAnimationNode.h"
#include "NyxColor.h"
#include "NyxGroup.h"
#include "NyxTexture.h"
#include "NyxTransform.h"
#include "hooks/VskVisualHook.h"

class NyxFont;
class NyxScene;
class TzxGeoGfxNode;
class TzxShadowObject;
class VskAircraft;
class VskGearPart;
class VskOptions;

class VskAircraftVisual : public VskVisualHook {
public:
    using Controls = std::list<KbxRef<NyxAnimationNode>>;

    struct GearVisual {
        Controls susp_nodes_;
        Controls roll_nodes_;
        Controls steer_nodes_;
        VskGearPart* gear_part_ = nullptr;  // the aircraft's
    };

    // The program options the textures and the reflection follow.
    struct Settings {
        int canopy_reflection_mode = 1;  // 0 none, 1 once, else every update
        bool use_fbo = true;
        bool use_pbuffer = true;
        int multisample_fbo = 4;
        std::string font_file;  // registration font; empty: <data>/fonts/reg.ttf
        static Settings fromOptions(VskOptions const& options);
    };

    VskAircraftVisual();
    explicit VskAircraftVisual(Settings const& settings);
    ~VskAircraftVisual() override;
    VskAircraftVisual(VskAircraftVisual const&) = delete;
    VskAircraftVisual& operator=(VskAircraftVisual const&) = delete;

    // root " root" -> " CG" -> model; the caller adds root_ to the scene.
    bool initialize(NyxNode* model, VskAircraft const& aircraft);
    // The geo node becomes the root; its children move under " CG".
    bool initialize(TzxGeoGfxNode* node, VskAircraft const& aircraft);
    // Looks the named nodes up (appending to the lists) and prepares the
    // canopy reflection.
    bool initAnimations(VskAircraft const& aircraft);
    // Appends the animation nodes below root whose names contain name, with
    // the counts on standard error.
    static void findControls(NyxNode* root, char const* name, Controls& list);
    void initializeGearNodes(VskAircraft& aircraft);

    // VskVisualHook
    bool isHidden() const override { return root_ && root_->hidden_; }
    void closeCanopy() override;
    void hidePart(std::string const& name) override;
    void startGearMotion(bool extend) override;
    void startCanopyMotion(bool open) override;
    void startEngineMotion(bool extend) override;
    void updateControls(VskAircraft const& aircraft) override;
    void setWingFlex(double value) override;
    void updateCG(AmxPoint3d const& cg) override;
    void updateAnimations(double dt) override;
    // Through the hook the texts are drawn later, by drawPendingText.
    void setRegistrationTex(std::string const& text, VskColor4f const& colour, int size) override;
    void setCompTex(std::string const& text, VskColor4f const& colour, int size) override;
    void setShadowEnabled(bool enabled) override;
    void updateShadow(bool on, AmxVector3d const& sun_dir) override;

    // Clamped to 0..1.
    void setThrottle(double v);
    void setPropellerPitch(double v);
    void setEngineDoorFrontLeft(double v);
    void setEngineDoorFrontRight(double v);
    void setEngineDoorRearLeft(double v);
    void setEngineDoorRearRight(double v);

    // Text textures on "registration_fuselage"/"registration_wing" (size x
    // size/2) and "comp_tail"/"comp_wing" (size x size), drawn now; a null
    // font takes the registration font.
    void setRegistrationTex(char const* text, NyxColor4f const& colour, int size, NyxFont* font);
    void setCompTex(char const* text, NyxColor4f const& colour, int size, NyxFont* font);
    // Once a frame for every aircraft: draws the oldest text asked for
    // through the hook, if it was asked for in an earlier frame of the
    // scene and no aircraft has drawn one in this frame. A text costs about
    // a millisecond; a peer that joins would otherwise pay for both of its
    // texts on its first frame, and peers joining together for all of
    // theirs. True when one was drawn.
    bool drawPendingText();
    bool hasPendingText() const { return !pending_texts_.empty(); }
    // Loads the texts' font into the font manager ahead of the first text,
    // which would otherwise read it on a flight frame.
    static void preloadFont(Settings const& settings);

    // Reflection rendering: into the frame-buffer texture (false without
    // one or when it cannot be set up), or copied from the frame buffer.
    bool beginCanopyTextureRender();
    bool endCanopyTextureRender();
    void updateCanopyTexture(int size);
    void enableCanopyReflections(bool on);
    // Whether the reflection is to be rendered now (mode and request).
    bool canopyReflectionDue() const;

    void setInstrumentPanel(NyxNode* panel);
    void removeInstrumentPanel(NyxNode* panel);
    void addForceVisual(NyxNode* node);

    KbxRef<NyxTransform> root_;
    KbxRef<NyxTransform> cg_transform_;
    KbxRef<TzxGeoGfxNode> geo_node_;
    TzxShadowObject* shadow_ = nullptr;  // not owned
    // Map size of the shadow the builder is to make (0: none).
    int shadow_map_size_ = 0;
    Controls elevator_controls_, aileron_controls_, rudder_controls_, flaps_controls_, gear_controls_,
        trim_controls_, water_controls_, propeller_controls_, airbrake_controls_, wing_flex_controls_,
        throttle_controls_, prop_pitch_controls_, engine_retract_controls_, canopy_controls_,
        door_front_left_controls_, door_front_right_controls_, door_rear_left_controls_,
        door_rear_right_controls_;
    std::list<GearVisual> gear_visuals_;
    KbxRef<NyxNode> prop_moving_;
    KbxRef<NyxNode> prop_stopped_;
    KbxRef<NyxNode> canopy_inside_;
    KbxRef<NyxTexture> canopy_texture_;
    float canopy_ref_alpha_ = 0.1f;
    AmxPoint3f canopy_ref_pt_{0, 0, 0};
    bool canopy_update_pending_ = true;
    // The shadow is cast while the aircraft is active, near the ground and
    // once it has a light direction.
    bool shadow_active_ = true;
    bool shadow_near_ = false;
    bool shadow_lit_ = false;
    KbxRef<NyxAnimationNode> stick_elevator_;
    KbxRef<NyxAnimationNode> stick_aileron_;
    KbxRef<NyxGroup> panel_root_;
    double prop_phase_ = 0.0;  // rad as copied, then the fraction of a turn
    double prop_omega_ = 0.0;  // rad/s
    double gear_anim_time_ = 0.0;
    double gear_anim_duration_ = 2.0;
    double canopy_anim_time_ = 0.0;
    double canopy_anim_duration_ = 2.0;
    int gear_anim_state_ = 0;    // 0 idle, 1 extending (1 -> 0), 2 retracting (0 -> 1)
    int canopy_anim_state_ = 0;  // 0 idle, 1 opening (0 -> 1), 2 closing (1 -> 0)
    int engine_anim_state_ = 0;  // 0 idle, 1 extending, 2 retracting

    Settings settings_;

private:
    struct PendingText {
        std::string text;
        NyxColor4f colour;
        int size = 0;
        bool comp = false;
        int frame = 0;  // the scene's frame when it was asked for
    };
    void queueText(std::string const& text, VskColor4f const& colour, int size, bool comp);
    std::vector<PendingText> pending_texts_;  // at most one of each kind
    // The scene and frame of the last text drawn by any aircraft.
    static inline NyxScene const* text_scene_ = nullptr;
    static inline int text_frame_ = 0;

    void initCanopyReflection();
    // The log line at the end of a gear or canopy motion.
    void motionEnded(Controls const& nodes, char const* what) const;
    // Both texts share this; names the nodes, height and log prefix.
    void setTextTex(char const* text, NyxColor4f const& colour, int width, int height, NyxFont* font,
                    char const* const names[2], char const* who, char const* no_target);
};
