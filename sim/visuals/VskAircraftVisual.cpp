/*
 * Builds the node chain around an aircraft's model, finds its moving parts by name and drives them
 * from simulation state. Either initialize sets root_ and cg_transform_, then hands over to
 * initAnimations, which fills the control lists; initializeGearNodes adds one entry for each gear
 * part. In a frame, updateControls writes the current lever and engine values into the nodes, and
 * updateAnimations must follow it, because it overwrites the gear and canopy while a timed motion
 * runs and turns the copied propeller angle into a phase. Parts the model lacks leave empty lists
 * or null references, which the setters skip.
 */
#include "VskAircraftVisual.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "Amx.h"
#include "KbxLogger.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskOptions.h"
#include "VskShadowLight.h"
#include "engines/VskEngineModel.h"
#include "gear/VskGearPart.h"
#include "objects/TzxGeoGfxNode.h"
#include "objects/TzxShadowObject.h"

namespace {

double clamp01(double v) { return std::clamp(v, 0.0, 1.0); }
double clamp11(double v) { return std::clamp(v, -1.0, 1.0); }

// Writes one value to each node of a list. An empty list is a normal case, so callers need not ask
// whether the model has the part.
void setAll(VskAircraftVisual::Controls const& list, double value) {
    for (auto const& node : list) node->setNormValue(value);
}

}  // namespace

// font_file is not taken from the options. It stays empty, which makes registrationFont fall back
// to the font in the data directory.
VskAircraftVisual::Settings VskAircraftVisual::Settings::fromOptions(VskOptions const& o) {
    Settings s;
    s.canopy_reflection_mode = o.canopy_reflection_mode;
    s.use_fbo = o.use_fbo;
    s.use_pbuffer = o.use_pbuffer;
    s.multisample_fbo = o.multisample_fbo;
    return s;
}

VskAircraftVisual::VskAircraftVisual() = default;

VskAircraftVisual::VskAircraftVisual(Settings const& settings) : settings_(settings) {}

// The members release their references in reverse order by themselves;
// the nodes live on while the scene holds them.
VskAircraftVisual::~VskAircraftVisual() = default;

// Wraps the model in two transforms made in the model's own scene. The inner one takes the
// centre-of-gravity shift from updateCG, so the outer one stays free for placing the aircraft.
// root_ has to be set before initAnimations, which searches from it without a null check.
bool VskAircraftVisual::initialize(NyxNode* model, VskAircraft const& aircraft) {
    NyxScene* scene = model->scene_;
    cg_transform_ = new NyxTransform(scene);
    cg_transform_->name_ = model->name_ + " CG";
    cg_transform_->addChild(model);
    root_ = new NyxTransform(scene);
    root_->name_ = model->name_ + " root";
    root_->addChild(cg_transform_.get());
    return initAnimations(aircraft);
}

// Here the node passed in serves as the root, so only the CG transform is new and is slipped in
// between the node and its former children.
bool VskAircraftVisual::initialize(TzxGeoGfxNode* node, VskAircraft const& aircraft) {
    geo_node_ = node;
    root_ = node;
    cg_transform_ = new NyxTransform(node->scene_);
    cg_transform_->name_ = node->name_ + " CG";
    // Copied first: moving a child changes the list being walked.
    std::vector<KbxRef<NyxNode>> const children = node->getChildren();
    // The children join the CG transform before they leave the node, and the copied references
    // hold them meanwhile. The CG transform itself is attached last, once the old children are
    // gone.
    for (auto const& child : children) cg_transform_->addChild(child.get());
    for (auto const& child : children) node->deleteChild(child.get());
    node->addChild(cg_transform_.get());
    return initAnimations(aircraft);
}

// Matches by substring, so one name can gather several nodes, for example "left aileron control"
// and "right aileron control". Matches that are not animation nodes are dropped. The first number
// printed counts the matches, the second the whole list, including entries it held before the
// call. A null root finds nothing.
void VskAircraftVisual::findControls(NyxNode* root, char const* name, Controls& list) {
    std::vector<KbxRef<NyxNode>> found;
    if (root) root->findNodeSubstr(name, found);
    std::fprintf(stderr, "%s: Found %zu nodes", name, found.size());
    for (auto const& node : found)
        if (auto* anim = dynamic_cast<NyxAnimationNode*>(node.get())) list.emplace_back(anim);
    std::fprintf(stderr, " -> %zu\n", list.size());
}

bool VskAircraftVisual::initAnimations(VskAircraft const&) {
    NyxNode* root = root_.get();
    struct Named {
        char const* name;
        Controls VskAircraftVisual::*list;
    };
    // Pairs each node name with the member list it fills, through pointers to members. A new
    // moving part needs a list in the class, a row here and a setAll call that drives it.
    static Named const controls[] = {
        {"aileron control", &VskAircraftVisual::aileron_controls_},
        {"elevator control", &VskAircraftVisual::elevator_controls_},
        {"rudder control", &VskAircraftVisual::rudder_controls_},
        {"flaps control", &VskAircraftVisual::flaps_controls_},
        {"trim control", &VskAircraftVisual::trim_controls_},
        {"water control", &VskAircraftVisual::water_controls_},
        {"gear control", &VskAircraftVisual::gear_controls_},
        {"canopy control", &VskAircraftVisual::canopy_controls_},
        {"propeller control", &VskAircraftVisual::propeller_controls_},
        {"throttle control", &VskAircraftVisual::throttle_controls_},
        {"propeller pitch control", &VskAircraftVisual::prop_pitch_controls_},
        {"airbrake control", &VskAircraftVisual::airbrake_controls_},
        {"wing flex control", &VskAircraftVisual::wing_flex_controls_},
        {"engine retract control", &VskAircraftVisual::engine_retract_controls_},
        {"engine door control front left", &VskAircraftVisual::door_front_left_controls_},
        {"engine door control front right", &VskAircraftVisual::door_front_right_controls_},
        {"engine door control rear left", &VskAircraftVisual::door_rear_left_controls_},
        {"engine door control rear right", &VskAircraftVisual::door_rear_right_controls_},
    };
    for (Named const& c : controls) findControls(root, c.name, this->*c.list);

    // The casts give null when the node is missing or is not an animation node, and updateControls
    // tests for that before each use.
    stick_aileron_ = dynamic_cast<NyxAnimationNode*>(root->findNode("stick_aileron"));
    stick_elevator_ = dynamic_cast<NyxAnimationNode*>(root->findNode("stick_elevator"));
    prop_moving_ = root->findNode("prop_moving");
    prop_stopped_ = root->findNode("prop_stopped");
    // Starts with the standing propeller shown. updateAnimations sets both flags again on each
    // call, from the propeller speed.
    if (prop_moving_) prop_moving_->hidden_ = true;
    if (prop_stopped_) prop_stopped_->hidden_ = false;
    // A model without a separate panel node takes the panel directly under its root, so
    // panel_root_ is set in either case.
    auto* panel = dynamic_cast<NyxGroup*>(root->findNode("instrument panel root"));
    panel_root_ = panel ? panel : static_cast<NyxGroup*>(root_.get());
    canopy_inside_ = root->findNode("canopy inside");
    if (canopy_inside_) initCanopyReflection();
    return true;
}

// Must follow initialize, since a null root_ would leave the lists empty. Each entry keeps a plain
// pointer to the aircraft's gear part, which updateControls reads through, so the parts have to
// live as long as those updates go on. A second call would append a second set of entries.
void VskAircraftVisual::initializeGearNodes(VskAircraft& aircraft) {
    for (VskGearPart* part : aircraft.gear_.parts_) {
        GearVisual g;
        g.gear_part_ = part;
        findControls(root_.get(), ("roll_" + part->name_).c_str(), g.roll_nodes_);
        findControls(root_.get(), ("susp_" + part->name_).c_str(), g.susp_nodes_);
        findControls(root_.get(), ("steer_" + part->name_).c_str(), g.steer_nodes_);
        gear_visuals_.push_back(std::move(g));
    }
}

// Copies the aircraft's present state into the nodes. Without controls it returns at once and
// everything, gear and engine parts included, keeps its last position.
void VskAircraftVisual::updateControls(VskAircraft const& aircraft) {
    VskAircraftControls const* c = aircraft.controls_;
    if (!c) return;
    // Deflections run from -1 to 1 but nodes take 0 to 1, with neutral in the middle: an aileron
    // of 0.5 gives (1 + 0.5) / 2 = 0.75, and 0 gives 0.5.
    double const a = clamp11(c->ailerons_);
    setAll(aileron_controls_, (1 + a) / 2);
    if (stick_aileron_) stick_aileron_->setNormValue((a + 1) / 2);
    // Stick and trim are added before clamping, so the surface stops at its limit: 0.8 of elevator
    // with 0.4 of trim makes 1.2, is held at 1 and sets the nodes to 1.0. The stick in the cockpit
    // moves with the same sum.
    double const e = clamp11(c->elevator_ + c->elevator_trim_);
    setAll(elevator_controls_, (1 + e) / 2);
    if (stick_elevator_) stick_elevator_->setNormValue((e + 1) / 2);
    setAll(rudder_controls_, (1 + clamp11(c->rudder_)) / 2);
    setAll(airbrake_controls_, clamp01(c->airbrakes_));
    setAll(flaps_controls_, c->flaps_);
    setAll(trim_controls_, (clamp11(c->elevator_trim_) + 1) / 2);
    setAll(water_controls_, c->open_water_valves_ != 0 ? 1.0 : 0.0);
    // For the gear 0 is down and 1 is up, while for the canopy 0 is closed and 1 is open. These
    // are end positions; during a timed motion updateAnimations replaces them later in the frame.
    setAll(gear_controls_, c->gear_down_ ? 0.0 : 1.0);
    setAll(canopy_controls_, c->canopy_open_ ? 1.0 : 0.0);
    if (VskEngineModel const* engine = aircraft.engine_) {
        setThrottle(c->throttle_);
        setPropellerPitch(c->prop_pitch_lever_);
        // Copied in radians. updateAnimations reduces the phase to a fraction of a turn in the
        // same member, so it relies on this fresh copy each frame.
        prop_phase_ = engine->prop_angle_;
        prop_omega_ = engine->prop_omega_;
        setEngineDoorFrontLeft(engine->extension_);
        setEngineDoorFrontRight(engine->extension_);
        setEngineDoorRearLeft(engine->door_a_);
        setEngineDoorRearRight(engine->door_b_);
        setAll(engine_retract_controls_, engine->extension_);
    }
    for (GearVisual const& g : gear_visuals_) {
        if (!g.gear_part_) continue;
        setAll(g.roll_nodes_, g.gear_part_->roll_phase_);
        setAll(g.susp_nodes_, g.gear_part_->susp_frac_);
        setAll(g.steer_nodes_, g.gear_part_->steer_frac_);
    }
}

// Advances the timed motions by dt, in the same unit as the durations, and then sets the
// propeller. A state of 0 leaves the nodes where updateControls put them.
void VskAircraftVisual::updateAnimations(double dt) {
    if (gear_anim_state_ != 0) {
        gear_anim_time_ += dt;
        double v = gear_anim_time_ / gear_anim_duration_;
        // Remembered before the state drops to 0 below, because the log text at the end still
        // needs the direction.
        bool const extending = gear_anim_state_ == 1;
        if (extending) {
            // Extending runs from 1 down to 0: after 0.5 of a 2.0 duration the elapsed share is
            // 0.25 and the nodes stand at 0.75. The last step is held at exactly 0, even when dt
            // overshoots the end.
            v = 1 - v;
            if (v <= 0) v = 0, gear_anim_state_ = 0;
        } else if (v >= 1) {
            v = 1, gear_anim_state_ = 0;
        }
        setAll(gear_controls_, v);
        if (gear_anim_state_ == 0) motionEnded(gear_controls_, extending ? "gear down" : "gear up");
    }
    if (canopy_anim_state_ != 0) {
        canopy_anim_time_ += dt;
        double v = canopy_anim_time_ / canopy_anim_duration_;
        bool const opening = canopy_anim_state_ == 1;
        // The canopy runs the other way round from the gear: opening counts up to 1, and closing
        // is the inverted branch.
        if (opening) {
            if (v >= 1) v = 1, canopy_anim_state_ = 0;
        } else {
            v = 1 - v;
            if (v <= 0) v = 0, canopy_anim_state_ = 0;
        }
        setAll(canopy_controls_, v);
        if (canopy_anim_state_ == 0) motionEnded(canopy_controls_, opening ? "canopy open" : "canopy closed");
    }
    // Keeps the part of the angle beyond whole turns: 7 pi rad is 3.5 turns, which leaves 0.5.
    double const q = prop_phase_ / (2 * Amx::pi);
    prop_phase_ = q - std::trunc(q);
    // The speed is converted from rad/s to turns a minute and compared with 200. At 21 rad/s it is
    // about 200.5 and the moving propeller shows; at 20 rad/s it is about 191 and the standing one
    // does.
    bool const turning = 60 * prop_omega_ / (2 * Amx::pi) > 200;
    if (prop_stopped_) prop_stopped_->hidden_ = turning;
    if (prop_moving_) prop_moving_->hidden_ = !turning;
    setAll(propeller_controls_, prop_phase_);
}

// Logged where the model has the part, so that a watcher knows when the
// model shows its end.
void VskAircraftVisual::motionEnded(Controls const& nodes, char const* what) const {
    if (nodes.empty()) return;
    Kbx::log.logPrintf(Kbx::LOG_INFO, "%s: %s", root_ ? root_->name_.c_str() : "model", what);
}

// Shifts the model by the negated centre of gravity, so that this point falls on the root's
// origin: a centre at (1, 2, 0) gives a translation of (-1, -2, 0). The matrix is built anew each
// time, so shifts do not add up. The bounding sphere has to be invalidated because the contents
// have moved.
void VskAircraftVisual::updateCG(AmxPoint3d const& cg) {
    if (!cg_transform_) return;
    AmxTransform3f m;
    m.setTranslate(static_cast<float>(-cg.x), static_cast<float>(-cg.y), static_cast<float>(-cg.z));
    cg_transform_->setTransMatrix(m);
    cg_transform_->invalidateBSphere();
}

// Puts the nodes at the start of the motion and restarts the clock, so a call during a running
// motion jumps to the start of the new one. The movement itself happens in updateAnimations.
void VskAircraftVisual::startGearMotion(bool extend) {
    gear_anim_state_ = extend ? 1 : 2;
    gear_anim_time_ = 0;
    setAll(gear_controls_, extend ? 1.0 : 0.0);
}

void VskAircraftVisual::startCanopyMotion(bool open) {
    canopy_anim_state_ = open ? 1 : 2;
    canopy_anim_time_ = 0;
    setAll(canopy_controls_, open ? 0.0 : 1.0);
}

void VskAircraftVisual::closeCanopy() { startCanopyMotion(false); }

// The engine's own extension drives its nodes from the next control update
// on; this marks where the motion starts.
void VskAircraftVisual::startEngineMotion(bool extend) {
    engine_anim_state_ = extend ? 1 : 2;
    setAll(engine_retract_controls_, extend ? 1.0 : 0.0);
}

// Sets the flag once. For nodes whose flag is rewritten elsewhere, such as the two propeller nodes
// in updateAnimations, the later write wins.
void VskAircraftVisual::hidePart(std::string const& name) {
    if (!root_) return;
    if (NyxNode* node = root_->findNode(name)) node->hidden_ = true;
}

// Passed on without clamping, unlike the lever and door setters below.
void VskAircraftVisual::setWingFlex(double value) { setAll(wing_flex_controls_, value); }

void VskAircraftVisual::setThrottle(double v) { setAll(throttle_controls_, clamp01(v)); }
void VskAircraftVisual::setPropellerPitch(double v) { setAll(prop_pitch_controls_, clamp01(v)); }
void VskAircraftVisual::setEngineDoorFrontLeft(double v) { setAll(door_front_left_controls_, clamp01(v)); }
void VskAircraftVisual::setEngineDoorFrontRight(double v) { setAll(door_front_right_controls_, clamp01(v)); }
void VskAircraftVisual::setEngineDoorRearLeft(double v) { setAll(door_rear_left_controls_, clamp01(v)); }
void VskAircraftVisual::setEngineDoorRearRight(double v) { setAll(door_rear_right_controls_, clamp01(v)); }

void VskAircraftVisual::setInstrumentPanel(NyxNode* panel) {
    if (!panel) return;
    NyxGroup* parent = panel_root_ ? panel_root_.get() : root_.get();
    if (parent) parent->addChild(panel);
}

// Picks the parent by the same fallback as setInstrumentPanel, so the panel is taken from the
// group it was added to as long as panel_root_ has not changed in between.
void VskAircraftVisual::removeInstrumentPanel(NyxNode* panel) {
    NyxGroup* parent = panel_root_ ? panel_root_.get() : root_.get();
    if (panel && parent) parent->deleteChild(panel);
}

// Attached below the CG transform, so the node shares the model's coordinates and moves with the
// shift from updateCG.
void VskAircraftVisual::addForceVisual(NyxNode* node) {
    if (node && cg_transform_) cg_transform_->addChild(node);
}

// ---- shadow ----

namespace {

// The one place that decides whether the shadow is cast: all three conditions must hold. Both
// callers first store their own flag and then pass all of them, so the order of their calls does
// not matter.
void applyShadowSwitch(TzxShadowObject* shadow, bool active, bool near, bool lit) {
    if (shadow) shadow->enabled_ = active && near && lit;
}

}  // namespace

void VskAircraftVisual::setShadowEnabled(bool enabled) {
    shadow_active_ = enabled;
    applyShadowSwitch(shadow_, shadow_active_, shadow_near_, shadow_lit_);
}

// The shadow is aimed only while it is wanted. shadow_lit_ stays true after the first success, so
// a later failure to aim does not switch the shadow off.
void VskAircraftVisual::updateShadow(bool on, AmxVector3d const& sun_dir) {
    if (!shadow_) return;
    shadow_near_ = on;
    // Without a usable sun the shadow keeps its last light, or stays off
    // when it never had one.
    if (on && vskAimShadowAtSun(*shadow_, sun_dir)) shadow_lit_ = true;
    applyShadowSwitch(shadow_, shadow_active_, shadow_near_, shadow_lit_);
}
