// An aircraft's parts lie side by side in its own pool, in the order the
// files make them, so that a fleet's step walks each aircraft's memory
// front to back; parts made elsewhere come from the heap, and either kind
// may be deleted before its pool is.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeFlightModule.h"
#include "FakeSimulation.h"
#include "VskAircraft.h"
#include "VskAircraftControls.h"
#include "VskDataDir.h"
#include "VskPartPool.h"
#include "aero/VskPmAeroModel.h"
#include "aero/VskPmAeroPanel.h"
#include "aero/VskPmWingPanel.h"
#include "mass/VskAircraftMass.h"
#include "mass/VskAircraftMassElement.h"

namespace {

std::string const demo_data_dir = std::string(VT_TEST_DATA) + "/../../../../data";

std::uintptr_t address(void const* p) { return reinterpret_cast<std::uintptr_t>(p); }

// True when the parts follow each other in memory, each after the last,
// and all lie within span bytes of the first.
template <class T>
bool sideBySide(std::vector<T*> const& parts, std::uintptr_t span) {
    for (std::size_t i = 1; i < parts.size(); ++i) {
        if (address(parts[i]) <= address(parts[i - 1])) return false;
        if (address(parts[i]) - address(parts[0]) > span) return false;
    }
    return true;
}

TEST(PartPool, AnAircraftsPanelsAndMassElementsLieInFileOrderInItsPool) {
    std::string const saved = Vsk::data_dir;
    Vsk::data_dir = demo_data_dir;
    vttest::FakeSimulation sim;
    vttest::FakeFlightModule module{sim};
    // Two aircraft loaded one after the other: the second's parts must not
    // fill the gaps the first one's load left on the heap.
    VskAircraft first, second;
    for (VskAircraft* ac : {&first, &second}) {
        ASSERT_TRUE(ac->initialize((demo_data_dir + "/aircraft/stdcirrus").c_str(), "aircraft.cfg", module))
            << sim.logText();
        auto const* model = dynamic_cast<VskPmAeroModel const*>(ac->aero_model_);
        ASSERT_NE(model, nullptr);
        ASSERT_GE(model->panels_.size(), 10u);
        std::size_t const used = ac->parts_.used();
        EXPECT_TRUE(sideBySide(model->panels_, used));
        std::vector<VskAircraftMassElement*> elements;
        for (auto const& e : ac->mass_model_->elements_) elements.push_back(e.get());
        ASSERT_GE(elements.size(), 2u);
        EXPECT_TRUE(sideBySide(elements, used));
        // Panels take most of the pool, one next to the other.
        std::uintptr_t const gap = address(model->panels_[1]) - address(model->panels_[0]);
        EXPECT_LE(gap, sizeof(VskPmWingPanel) + 64);
        // Each on a cache line of its own start: a step reads its front.
        for (VskPmAeroPanel const* p : model->panels_) EXPECT_EQ(address(p) % 64, 0u);
        EXPECT_LE(used, ac->parts_.held());
    }
    Vsk::data_dir = saved;
}

TEST(PartPool, PartsComeFromTheInnermostScopeOrTheHeap) {
    VskPartPool outer, inner;
    EXPECT_EQ(VskPartPool::current(), nullptr);
    // Parts too small to be put on a cache line: no padding between them.
    static_assert(sizeof(VskAircraftMass) < VskPartPool::line_aligned_bytes);
    auto* loose = new VskAircraftMass;  // no scope: the heap
    VskAircraftMass* a = nullptr;
    VskAircraftMass* b = nullptr;
    VskAircraftMass* c = nullptr;
    {
        VskPartPool::Scope const s1(outer);
        a = new VskAircraftMass;
        {
            VskPartPool::Scope const s2(inner);
            EXPECT_EQ(VskPartPool::current(), &inner);
            b = new VskAircraftMass;
        }
        EXPECT_EQ(VskPartPool::current(), &outer);
        c = new VskAircraftMass;
    }
    EXPECT_EQ(VskPartPool::current(), nullptr);
    EXPECT_EQ(inner.used(), outer.used() / 2);
    EXPECT_GT(address(c), address(a));
    EXPECT_LT(address(c) - address(a), outer.used());
    // A part bigger than a block gets one of its own.
    {
        VskPartPool::Scope const s(inner);
        void* big = inner.allocate(3 * VskPartPool::block_bytes);
        EXPECT_NE(big, nullptr);
        EXPECT_GE(inner.held(), 3 * VskPartPool::block_bytes);
    }
    // Deleting pooled parts before their pool, and heap parts at any time,
    // is sound (the sanitizer builds check that nothing leaks or is freed
    // twice).
    delete a;
    delete b;
    delete c;
    delete loose;
}

}  // namespace
