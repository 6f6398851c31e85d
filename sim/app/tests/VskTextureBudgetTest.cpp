// The texture budget a flight starts with and the geometry's buffer objects
// it switches on: the option turns them on unless the terrain's share of
// video memory leaves the textures too little.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "LogCapture.h"
#include "NyxArrayData.h"
#include "VskOptions.h"
#include "flight/VskFlightModule.h"

namespace {

TEST(VskTextureBudgetTest, BufferObjectsTakeTheTerrainsShareWhenTheTexturesKeepEnough) {
    struct Case {
        bool option;
        int textures, terrain;
        int budget;
        bool buffers;
        char const* warning;  // null: none
    } const cases[] = {
        {false, 64000000, 40000000, 64000000, false, nullptr},
        {true, 64000000, 40000000, 32000000, true, nullptr},
        {true, 64000000, 42500000, 30000000, true, nullptr},
        {true, 64000000, 45000000, 64000000, false, "Not enough video RAM for VBO, disabling."},
    };
    bool const saved = Nyx::use_vbo;
    for (Case const& c : cases) {
        SCOPED_TRACE(std::to_string(c.terrain) + (c.option ? " with buffers" : " without"));
        VskOptions o;
        o.use_vbo = c.option;
        o.texture_cache_size = c.textures;
        o.terrain_cache_size = c.terrain;
        // The switch from an earlier flight does not carry over.
        Nyx::use_vbo = !c.buffers;
        LogCapture log;
        EXPECT_EQ(VskFlightModule::textureBudget(o), c.budget);
        EXPECT_EQ(Nyx::use_vbo, c.buffers);
        std::vector<std::string> const lines = log.texts();
        bool warned = false;
        for (std::string const& line : lines) warned = warned || (c.warning && line == c.warning);
        EXPECT_EQ(warned, c.warning != nullptr);
    }
    Nyx::use_vbo = saved;
}

}  // namespace
