// Building an aircraft from its definition directory: the order rules and
// messages of the definition file, the definition digest, the user's
// per-aircraft options and the presentation objects a builder supplies.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "DigestBytes.h"
#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "TestSupport.h"
#include "VskAircraft.h"
#include "VskAircraftBuilder.h"
#include "VskAircraftConfig.h"
#include "VskAircraftControls.h"
#include "VskAircraftDir.h"
#include "aero/VskLinearAeroModel.h"
#include "aero/VskPmAeroModel.h"
#include "engines/VskEngineModel.h"
#include "engines/VskSimpleEngine.h"
#include "hooks/VskLabelHook.h"
#include "hooks/VskParticleHook.h"
#include "hooks/VskPeerAircraft.h"
#include "hooks/VskPilot.h"
#include "hooks/VskRibbonHook.h"
#include "hooks/VskSoundHook.h"
#include "hooks/VskTowHook.h"
#include "hooks/VskVisualHook.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskAircraftMassElement.h"

namespace {

// Holds a g limit and a tow hook but no winch key. The digest test spells these values out in this
// order (2, then 1.5, 0 and 0.3), so an edit here must be carried over to its expected bytes.
char const* const config_text = "gmax = 2\ntow_hook_pos = [ 1.5 0 0.3 ]\n";
// Two blocks of 250 and 80 kg give the 330 kg that the glider test expects. Their order counts
// too: Body becomes element 0 and Pilot element 1, and the options test reads element 1.
char const* const mass_value = "mass {\n  name = Body\n  mass = 250\n  position = [ 0 0 0 ]\n}\n"
                          "seat {\n  name = Pilot\n  mass = 80\n  position = [ 1 0 0 ]\n}\n";
// Appended to mass_value by tests that need a water tank. The tank starts empty, and its single
// block carries valve number 2, so a result of 2 cannot be confused with the number of tanks.
char const* const water_text = "water {\n  name = Wings\n  capacity = 100\n  default_level = 0\n"
                           "  valve_number = 2\n  position = [ 0 0 0 ]\n}\n";

// An aircraft directory of small files; the definition is written per test.
struct AircraftInit : ::testing::Test {
    // module is constructed from sim, so sim has to be declared before it. Members are destroyed
    // in reverse order, so the aircraft goes first, while the directory, module and simulation it
    // was built with still exist.
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    vttest::TempDir dir;
    std::unique_ptr<VskAircraft> aircraft = std::make_unique<VskAircraft>();

    // GoogleTest builds a new fixture for each test, so edits to these files do not leak from one
    // test to the next. options.dat and gear.dat are not among them; a test that wants one writes
    // it itself.
    AircraftInit() {
        dir.write("config.dat", config_text);
        dir.write("mass.dat", mass_value);
        dir.write("aero.dat", "wing_span = 15\nwing_area = 10\n");
        dir.write("controls.dat", "elevator_step = 0.05\n");
        dir.write("engine.dat", "engine_hp = 50\n");
    }

    // Each call overwrites aircraft.cfg and starts from a new aircraft, but the other files in the
    // directory stay as the test last left them. The previous aircraft is deleted here, so
    // references and pointers into it end with the next call.
    bool init(std::string const& definition, VskAircraftBuilder* builder = nullptr) {
        dir.write("aircraft.cfg", definition);
        aircraft = std::make_unique<VskAircraft>();
        return aircraft->initialize(dir.path().c_str(), "aircraft.cfg", module, builder);
    }

    // The array from hex_digest() is owned and released here, and a null result turns into an
    // empty string.
    std::string digest() const {
        std::unique_ptr<char[]> hex(aircraft->md5_.hex_digest());
        return hex ? hex.get() : "";
    }
};

// The aero_model line stands before aero_file because the reader insists on that order. The text
// ends in a newline so that tests can append further lines, and one test searches it for the exact
// words "engine_model = none", so keep that line as it is.
std::string const glider_text =
    "aircraft_type = Test Glider\n"
    "aero_model = linear\naero_file = aero.dat\n"
    "engine_model = none\n"
    "config_file = config.dat\ncontrols_file = controls.dat\nmass_file = mass.dat\n";

TEST_F(AircraftInit, GliderIsBuiltFromItsFiles) {
    ASSERT_TRUE(init(glider_text)) << sim.logText();
    VskAircraft const& a = *aircraft;
    EXPECT_EQ(a.type_, "Test Glider");
    EXPECT_NE(dynamic_cast<VskLinearAeroModel*>(a.aero_model_), nullptr);
    EXPECT_DOUBLE_EQ(static_cast<VskLinearAeroModel*>(a.aero_model_)->wing_span_, 15.0);
    EXPECT_EQ(a.engine_, nullptr);
    ASSERT_NE(a.mass_model_, nullptr);
    EXPECT_DOUBLE_EQ(a.mass_model_->total_mass_, 330.0);
    ASSERT_NE(a.controls_, nullptr);
    EXPECT_DOUBLE_EQ(a.controls_->elevator_step_, 0.05);
    EXPECT_DOUBLE_EQ(a.config_->g_max_, 2.0);
    // The hook the configuration names; no winch hook without its key.
    ASSERT_NE(a.tow_hook_, nullptr);
    EXPECT_EQ(a.tow_hook_->point_, AmxPoint3d(1.5, 0.0, 0.3));
    EXPECT_FALSE(a.tow_hook_->attached_);
    EXPECT_EQ(a.winch_hook_, nullptr);
    EXPECT_TRUE(a.textures_dirty_);
    std::string const log = sim.logText();
    EXPECT_NE(log.find("VskAircraft::initialize(" + dir.file("aircraft.cfg") + ")"), std::string::npos);
    EXPECT_NE(log.find("Aircraft MD5 sum: " + digest()), std::string::npos);
}

TEST_F(AircraftInit, EngineKindsAndModelKinds) {
    // A file with nothing but a comment is enough for the pm model. The definition below also
    // leaves out mass_file and controls_file, which shows that neither is required.
    dir.write("pm.dat", "# no panels\n");
    ASSERT_TRUE(init("aero_model = pm\naero_file = pm.dat\nengine_model = simple\nengine_file = engine.dat\n"
                     "config_file = config.dat\n"))
        << sim.logText();
    EXPECT_NE(dynamic_cast<VskPmAeroModel*>(aircraft->aero_model_), nullptr);
    auto* engine = dynamic_cast<VskSimpleEngine*>(aircraft->engine_);
    ASSERT_NE(engine, nullptr);
    EXPECT_DOUBLE_EQ(engine->engine_hp_, 50.0);
    // A later engine line replaces the earlier one; none leaves no engine.
    ASSERT_TRUE(init("engine_model = simple\nengine_model = none\nconfig_file = config.dat\n"));
    EXPECT_EQ(aircraft->engine_, nullptr);
}

TEST_F(AircraftInit, BadDefinitionsFailWithTheirMessage) {
    // The linear aero model and the simple engine give their reason on stderr.
    enum Where { LOG, STDERR };
    // The rows cover a file line without its model line before it, an unknown model name and a
    // file that cannot be read. A model of none counts as no engine, so an engine_file after it
    // gets the order message. PM is refused because model names are case-sensitive, and leaving
    // config_file out is reported as a configuration that could not be opened.
    struct Case {
        char const* definition;
        char const* message;
        Where where = LOG;
    } const cases[] = {
        {"aero_file = aero.dat\naero_model = linear\nconfig_file = config.dat\n",
         "error in aircraft config file: 'aero_model' must be defined before 'aero_file'!"},
        {"engine_file = engine.dat\nengine_model = simple\nconfig_file = config.dat\n",
         "error in aircraft config file: 'engine_model' must be defined before 'engine_file'!"},
        {"engine_model = none\nengine_file = engine.dat\nconfig_file = config.dat\n",
         "error in aircraft config file: 'engine_model' must be defined before 'engine_file'!"},
        {"aero_model = PM\nconfig_file = config.dat\n", "Invalid aero model: PM"},
        {"engine_model = jet\nconfig_file = config.dat\n", "Invalid engine model: jet"},
        {"aero_model = linear\n", "VskAircraftConfig: couldn't open config file!"},
        {"config_file = config.dat\nmass_file = nomass.dat\n", "Couldn't open config file: "},
        {"aero_model = linear\naero_file = noaero.dat\nconfig_file = config.dat\n", "couldn't open config file\n",
         STDERR},
        {"config_file = config.dat\ncontrols_file = nocontrols.dat\n", "VskAircraftControls: couldn't open config file!"},
        {"engine_model = simple\nengine_file = noengine.dat\nconfig_file = config.dat\n", "couldn't open config file\n",
         STDERR},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.definition);
        sim.clearLog();
        // Must exist before init() runs to catch what the readers print. The log is cleared for
        // each row too, so a message left by an earlier row cannot satisfy this one.
        vttest::StderrCapture err;
        EXPECT_FALSE(init(c.definition));
        std::string const said = c.where == STDERR ? err.text() : sim.logText();
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
    }
}

TEST_F(AircraftInit, MissingDefinitionFileFails) {
    // init() would write the definition first, so this test calls initialize() itself with a name
    // that was never written.
    aircraft = std::make_unique<VskAircraft>();
    EXPECT_FALSE(aircraft->initialize(dir.path().c_str(), "nothere.cfg", module));
    EXPECT_NE(sim.logText().find("Couldn't open config file: " + dir.file("nothere.cfg")), std::string::npos);
}

TEST_F(AircraftInit, DigestHoldsTheModelKindsAndWhatTheReadersFeed) {
    ASSERT_TRUE(init("aero_model = linear\naero_file = aero.dat\nengine_model = none\nconfig_file = config.dat\n"));
    // The model kinds' characters, then the configuration's gmax and tow
    // hook; the linear model feeds nothing.
    using namespace digesttest;
    // The model names go in as bare characters with nothing between them: linear, then none. The
    // doubles follow in the order of config.dat: gmax 2, then the hook's 1.5, 0 and 0.3. The
    // definition names no mass or controls file, so those add nothing. The first literal is
    // wrapped in Bytes because two plain literals cannot be added.
    Bytes const expected = Bytes("linear") + "none" + two_bytes + real("3FF8000000000000") + zero_bytes +
                           real("3FD3333333333333");
    EXPECT_EQ(digest(), md5Of(expected));
}

TEST_F(AircraftInit, DigestIgnoresPresentationButNotPhysics) {
    // gear.dat has not been written yet, so the base digest belongs to an aircraft whose named
    // gear file is absent. init() accepts that, and the gear edit below then shows what a real
    // gear part adds.
    ASSERT_TRUE(init(glider_text + "gear_file = gear.dat\n"));
    std::string const base = digest();

    std::string const presentation = glider_text + "gear_file = gear.dat\n" +
                                     "aircraft_reg = D-1234\ncomp_id = XY\nreg_color = [ 1 0 0 ]\n"
                                     "panel_file = panel.dat\nsound_file = sound.dat\n"
                                     "autopilot_file = pilot.dat\n"
                                     "ext_visual {\n  file = model.nyx\n  rotate = [ 0 0 90 ]\n}\n";
    ASSERT_TRUE(init(presentation));
    EXPECT_EQ(digest(), base);

    struct Edit {
        char const* file;
        std::string content;
    } const physics[] = {
        {"config.dat", std::string(config_text) + "gmin = -3\n"},
        {"mass.dat", std::string(mass_value) + "mass {\n  name = Tail\n  mass = 10\n  position = [ -4 0 0 ]\n}\n"},
        {"gear.dat", "gear_part {\n  name = Wheel\n  pos = [ 0 0 0.5 ]\n  c_comp = 50000\n  c_damp = 2000\n"
                     "  max_comp = 0.1\n}\n"},
    };
    for (Edit const& e : physics) {
        SCOPED_TRACE(e.file);
        // Putting the old content back after the check keeps the edits apart, so that each digest
        // differs from the base through its own file alone.
        std::string const saved = vttest::readFile(dir.file(e.file));
        dir.write(e.file, e.content);
        ASSERT_TRUE(init(glider_text + "gear_file = gear.dat\n")) << sim.logText();
        EXPECT_NE(digest(), base);
        dir.write(e.file, saved);
    }
    // A different model kind is a different aircraft.
    std::string with_engine = glider_text;
    // 19 is the length of "engine_model = none". The replacement puts engine_file right after the
    // engine_model line, in the order the reader demands. If the text were not found, replace()
    // would throw std::out_of_range rather than edit the wrong place.
    with_engine.replace(with_engine.find("engine_model = none"), 19,
                        "engine_model = simple\nengine_file = engine.dat");
    ASSERT_TRUE(init(with_engine + "gear_file = gear.dat\n"));
    EXPECT_NE(digest(), base);
}

TEST_F(AircraftInit, UserOptionsOverrideTheDefinition) {
    std::string const def = glider_text + "aircraft_reg = D-1234\ncomp_id = AB\nreg_color = [ 1 0 0 ]\n"
                                      "comp_color = [ 0 0 1 ]\n";
    ASSERT_TRUE(init(def));
    EXPECT_EQ(aircraft->registration_, "D-1234");
    EXPECT_EQ(aircraft->reg_color_, VskColor4f(1.0f, 0.0f, 0.0f, 1.0f));
    EXPECT_EQ(aircraft->comp_color_, VskColor4f(0.0f, 0.0f, 1.0f, 1.0f));

    // The definition does not name this file; initialize() finds it by its fixed name in the
    // aircraft directory. The seat block is matched by name to the Pilot of the mass file and
    // raises it from 80 to 100 kg.
    dir.write("options.dat",
              "aircraft_reg = D-9999\ncomp_id = ZZ\nreg_color = [ 0 1 0 ]\n"
              "comp_color = [ 0.5 ]\n"  // too few values: ignored
              "seat {\n  name = Pilot\n  mass = 100\n}\n");
    ASSERT_TRUE(init(def)) << sim.logText();
    EXPECT_EQ(aircraft->registration_, "D-9999");
    EXPECT_EQ(aircraft->comp_id_, "ZZ");
    EXPECT_EQ(aircraft->reg_color_, VskColor4f(0.0f, 1.0f, 0.0f, 1.0f));
    EXPECT_EQ(aircraft->comp_color_, VskColor4f(0.0f, 0.0f, 1.0f, 1.0f));
    EXPECT_DOUBLE_EQ(aircraft->mass_model_->elements_[1]->mass_, 100.0);

    // A seat block the mass model refuses (no closing line) fails the set-up.
    dir.write("options.dat", "seat {\n  name = Pilot\n  mass = 100\n");
    EXPECT_FALSE(init(def));
    EXPECT_NE(sim.logText().find("Mass missing end bracket."), std::string::npos);
}

TEST_F(AircraftInit, WaterBallastGivesValvesAndSpray) {
    dir.write("mass.dat", std::string(mass_value) + water_text);
    ASSERT_TRUE(init(glider_text)) << sim.logText();
    EXPECT_EQ(aircraft->controls_->water_valves_, 2);
    EXPECT_EQ(aircraft->particles_, nullptr);  // headless: no spray
}

// Hands out recording presentation objects; models whose file is named
// "missing" cannot be loaded, and a sound file named "broken" fails.
struct RecordingBuilder : VskAircraftBuilder {
    struct Visual : VskVisualHook {};
    struct Sound : VskSoundHook {};
    struct Label : VskLabelHook {
        void setText(std::string const& t) override { text = t; }
        void setColor(VskColor4f const& c) override { colour = c; }
        std::string text;
        VskColor4f colour;
    };
    struct Ribbon : VskRibbonHook {};
    struct Spray : VskParticleHook {
        void addParticles(int, AmxPoint3d const&, AmxPoint3d const&, AmxVector3d const&) override {}
    };
    struct Pilot : VskPilot {
        void timeStep(double, VskAircraft&, VskFlightContext const&) override {}
        std::string file;
    };

    // The copy is stored before the name is checked, so blocks lists each request, failed ones
    // included. This builder keeps no pointer to the objects it makes and never deletes them;
    // releasing them is up to the receiver. That lets the fixture's aircraft outlive a builder
    // that is local to a test.
    VskVisualHook* loadModel(ModelBlock const& block, VskAircraft&, VskFlightContext&) override {
        blocks.push_back(block);
        return block.file.find("missing") == std::string::npos ? new Visual : nullptr;
    }
    VskSoundHook* createSound(VskAircraft&) override { return new Sound; }
    bool initializeSound(VskSoundHook&, char const* file, VskAircraft&, VskFlightContext&) override {
        return std::string(file).find("broken") == std::string::npos;
    }
    // Making a pilot and reading its file are separate calls. kinds grows here and
    // pilots_initialized in initializePilot(), so a test can tell a pilot that was refused before
    // it was made from one that failed on its file.
    VskPilot* createPilot(PilotKind kind, VskAircraft&) override {
        kinds.push_back(kind);
        return new Pilot;
    }
    // The cast relies on the pilot coming from createPilot(). The counter goes up before the file
    // name is judged, so failed attempts count as well.
    bool initializePilot(VskPilot& pilot, char const* file) override {
        static_cast<Pilot&>(pilot).file = file;
        ++pilots_initialized;
        return std::string(file).find("bad") == std::string::npos;
    }
    VskParticleHook* createParticles(VskAircraft&) override { return new Spray; }
    VskLabelHook* createLabel(VskAircraft&, VskFlightContext&) override { return new Label; }
    VskRibbonHook* createRibbon(VskAircraft&, double offset) override {
        ribbon_offset = offset;
        return new Ribbon;
    }

    std::vector<ModelBlock> blocks;
    std::vector<PilotKind> kinds;
    int pilots_initialized = 0;
    // Starts at a value no test expects, so that reading 0 proves createRibbon() was called with
    // 0.
    double ribbon_offset = -1.0;
};

TEST_F(AircraftInit, BuilderSuppliesModelsSoundPilotsLabelAndRibbon) {
    RecordingBuilder builder;
    dir.write("mass.dat", std::string(mass_value) + water_text);
    std::string const def = glider_text + "comp_id = AB\nsound_file = sound.dat\n"
                                      "autopilot_file = auto.dat\ntow_pilot_file = tow.dat\n"
                                      "ext_visual {\n  file = models/glider.nyx\n  env_map = true\n"
                                      "  rotate = [ 0 0 90 ]\n  translate = [ 1 2 3 ]\n  shadow = true\n"
                                      "  shadow_res = 512\n}\n"
                                      "int_visual {\n  file = cockpit.nyx\n  canopy_ref_pt = [ 1 0 -0.5 ]\n"
                                      "  canopy_ref_a = 0.3\n}\n";
    ASSERT_TRUE(init(def, &builder)) << sim.logText();
    VskAircraft const& a = *aircraft;

    ASSERT_EQ(builder.blocks.size(), 2u);
    auto const& ext = builder.blocks[0];
    EXPECT_FALSE(ext.cockpit);
    EXPECT_EQ(ext.model_path, dir.path() + "/models/glider.nyx");
    EXPECT_EQ(ext.texture_dir, dir.path() + "/models/textures");
    EXPECT_TRUE(ext.env_map);
    EXPECT_TRUE(ext.shadow);
    EXPECT_EQ(ext.shadow_res, 512);
    EXPECT_EQ(ext.rotate, AmxVector3d(0.0, 0.0, 90.0));
    EXPECT_EQ(ext.translate, AmxVector3d(1.0, 2.0, 3.0));
    auto const& cockpit = builder.blocks[1];
    EXPECT_TRUE(cockpit.cockpit);
    // The texture folder sits beside the model. cockpit.nyx has no folder of its own, so the part
    // between the directory and /textures is empty and two slashes meet, whereas models/glider.nyx
    // above gives models/textures.
    EXPECT_EQ(cockpit.texture_dir, dir.path() + "//textures");
    EXPECT_EQ(cockpit.canopy_ref_pt, AmxPoint3d(1.0, 0.0, -0.5));
    // The angle passes through a float, and 0.3f widened to double is about 0.300000012. Comparing
    // with plain 0.3 would fail.
    EXPECT_DOUBLE_EQ(cockpit.canopy_ref_a, static_cast<double>(0.3f));
    EXPECT_NE(a.ext_visual_, nullptr);
    EXPECT_NE(a.int_visual_, nullptr);
    EXPECT_NE(a.sound_, nullptr);
    EXPECT_NE(a.particles_, nullptr);

    // Both pilots were made and initialized at their lines; the later stays.
    ASSERT_EQ(builder.kinds.size(), 2u);
    EXPECT_EQ(builder.kinds[1], VskAircraftBuilder::TOW_PILOT);
    EXPECT_EQ(builder.pilots_initialized, 2);
    ASSERT_NE(a.autopilot_, nullptr);
    EXPECT_EQ(static_cast<RecordingBuilder::Pilot*>(a.autopilot_)->file, dir.path() + "/tow.dat");

    auto const* label = dynamic_cast<RecordingBuilder::Label const*>(a.label_);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text, "Test Glider (AB)");
    EXPECT_EQ(label->colour, VskColor4f(1.0f, 0.9f, 0.0f, 1.0f));
    EXPECT_NE(a.ribbon_, nullptr);
    EXPECT_DOUBLE_EQ(builder.ribbon_offset, 0.0);
}

// The block's key decides exterior or cockpit, wherever its brace stands.
TEST_F(AircraftInit, ModelBlockKindFollowsItsKeyWithTheBraceOnEitherLine) {
    struct Case {
        char const* blocks;
        bool first_cockpit, second_cockpit;
    };
    // The key needs white space after it (a line end counts when it is CR LF).
    for (Case const& c : {Case{"ext_visual \n{\n  file = a.nyx\n}\nint_visual\r\n{\n  file = b.nyx\n}\n", false, true},
                          Case{"int_visual \n{\n  file = b.nyx\n}\next_visual {\n  file = a.nyx\n}\n", true, false},
                          Case{"int_visual {\n  file = b.nyx\n}\next_visual\t\n{\n  file = a.nyx\n}\n", true, false}}) {
        SCOPED_TRACE(c.blocks);
        RecordingBuilder builder;
        ASSERT_TRUE(init(glider_text + c.blocks, &builder)) << sim.logText();
        ASSERT_EQ(builder.blocks.size(), 2u);
        EXPECT_EQ(builder.blocks[0].cockpit, c.first_cockpit);
        EXPECT_EQ(builder.blocks[1].cockpit, c.second_cockpit);
        // b.nyx is the int_visual file in each row, so this picks the cockpit block by the
        // expected order. In the first row first_cockpit is false, which selects index 1, the
        // block that came second.
        EXPECT_EQ(builder.blocks[c.first_cockpit ? 0 : 1].file, "b.nyx");
        EXPECT_NE(aircraft->ext_visual_, nullptr);
        EXPECT_NE(aircraft->int_visual_, nullptr);
    }
}

// A multiplayer peer is built like any aircraft but never gets a sound set.
TEST_F(AircraftInit, PeerGetsNoSoundSet) {
    // The override returns the object itself, which marks it as a peer. The fixture's init() makes
    // a plain VskAircraft, so the test writes the definition and calls initialize() on its own
    // object.
    struct Peer : VskAircraft, VskPeerAircraft {
        VskPeerAircraft const* asPeerAircraft() const override { return this; }
    };
    RecordingBuilder builder;
    dir.write("aircraft.cfg", glider_text + "sound_file = sound.dat\n");
    Peer peer;
    ASSERT_TRUE(peer.initialize(dir.path().c_str(), "aircraft.cfg", module, &builder)) << sim.logText();
    // The builder hands out a sound to any aircraft that asks, so null here comes from the
    // aircraft's side. The label below shows that the builder was still used for the rest.
    EXPECT_EQ(peer.sound_, nullptr);
    EXPECT_NE(peer.label_, nullptr);
}

// File names from the definition stay inside the aircraft directory:
// sub-folders are fine, a way out is refused even where the file exists.
TEST_F(AircraftInit, FileNamesLeavingTheAircraftDirectoryAreRefused) {
    vttest::TempDir outer;
    outer.write("x/config.dat", config_text);
    // Climbs out of the aircraft directory and down into the second one, which works when both
    // temporary directories share a parent: an outer directory /tmp/b gives ../b/x/config.dat.
    std::string const up = "../" + outer.path().substr(outer.path().rfind('/') + 1) + "/x/config.dat";
    // Three names are tried: a relative climb, an absolute path and a name that climbs and comes
    // back. The last would end at the aircraft's own config.dat, so it shows that a .. part is
    // refused wherever it leads.
    for (std::string const& name : {up, outer.file("x/config.dat"), std::string("sub/../config.dat")}) {
        SCOPED_TRACE(name);
        sim.clearLog();
        EXPECT_FALSE(init("config_file = " + name + "\n"));
        EXPECT_NE(sim.logText().find("VskAircraft: config_file '" + name + "' is outside the aircraft directory"),
                  std::string::npos)
            << sim.logText();
    }
    RecordingBuilder builder;
    EXPECT_FALSE(init("config_file = config.dat\ntest_pilot_file = ../pilot.dat\n", &builder));
    EXPECT_TRUE(builder.kinds.empty());
    EXPECT_EQ(builder.pilots_initialized, 0);

    dir.write("sub/config.dat", config_text);
    EXPECT_TRUE(init("config_file = sub/config.dat\n")) << sim.logText();
    EXPECT_TRUE(init("config_file = ./sub/config.dat\n")) << sim.logText();

    // A model outside is not loaded; the aircraft still flies.
    sim.clearLog();
    // Unlike a configuration or pilot outside the directory, a model outside costs only the model.
    // blocks stays empty because loadModel() is never called, so the failure is not the builder's.
    ASSERT_TRUE(init("config_file = config.dat\next_visual {\n  file = ../model.nyx\n}\n", &builder));
    EXPECT_EQ(aircraft->ext_visual_, nullptr);
    EXPECT_TRUE(builder.blocks.empty());
    EXPECT_NE(sim.logText().find("couldn't load ac visual model!"), std::string::npos);
}

TEST_F(AircraftInit, MissingModelOrSoundLeavesTheAircraftFlyable) {
    RecordingBuilder builder;
    std::string const def = glider_text + "sound_file = broken.dat\n"
                                      "ext_visual {\n  file = missing.nyx\n}\n"
                                      "int_visual {\n  env_map = true\n}\n";  // no file at all
    // Three losses in one build: the sound set fails to initialize, the exterior model fails to
    // load and the cockpit block names no file. Each leaves its pointer null, and init() still
    // returns true.
    ASSERT_TRUE(init(def, &builder)) << sim.logText();
    EXPECT_EQ(aircraft->ext_visual_, nullptr);
    EXPECT_EQ(aircraft->int_visual_, nullptr);
    EXPECT_EQ(aircraft->sound_, nullptr);
    std::string const log = sim.logText();
    EXPECT_NE(log.find("couldn't load ac visual model!"), std::string::npos);
    EXPECT_NE(log.find("couldn't load cockpit visual model!"), std::string::npos);

    // A pilot that cannot read its file fails the aircraft.
    EXPECT_FALSE(init(glider_text + "autopilot_file = bad.dat\n", &builder));
}

TEST_F(AircraftInit, UnclosedModelBlockEndsTheDefinitionQuietly) {
    RecordingBuilder builder;
    // The block swallows the rest of the file: the configuration line after
    // it is never seen, so the configuration cannot be read.
    EXPECT_FALSE(init("ext_visual {\n  file = glider.nyx\nconfig_file = config.dat\n", &builder));
    EXPECT_TRUE(builder.blocks.empty());
    EXPECT_NE(sim.logText().find("VskAircraftConfig: couldn't open config file!"), std::string::npos);
    // With the configuration read before the open block, the aircraft is built. The block itself
    // is dropped in both orders and does not reach the builder.
    ASSERT_TRUE(init("config_file = config.dat\next_visual {\n  file = glider.nyx\n", &builder));
    EXPECT_TRUE(builder.blocks.empty());
}

}  // namespace

namespace {

TEST(AircraftDir, OnlyPlainNamesAreTaken) {
    vttest::FakeSimulation sim;
    // Hyphens and spaces count as plain. A slash, the name .. and an empty name fall back to the
    // default given as the third argument, so these rows all stay below /d/aircraft.
    struct Case {
        char const* id;
        char const* dir;
    } const cases[] = {
        {"stdcirrus", "/d/aircraft/stdcirrus"}, {"ls-4a b", "/d/aircraft/ls-4a b"},
        {"../../etc", "/d/aircraft/pawnee"},    {"a/b", "/d/aircraft/pawnee"},
        {"..", "/d/aircraft/pawnee"},           {"", "/d/aircraft/pawnee"},
        {"/abs", "/d/aircraft/pawnee"},
    };
    for (Case const& c : cases)
        EXPECT_EQ(Vsk::aircraftDir("/d", c.id, "pawnee"), c.dir) << c.id;
    EXPECT_NE(sim.logText().find("Aircraft name '../../etc' is not a plain directory name, using pawnee"),
              std::string::npos);
}

}  // namespace
