#pragma once
// A group with one child per level of detail: selectChild picks the one to
// draw for the viewer's distance.

#include <vector>

#include "NyxGroup.h"

class NyxLODGroup : public NyxGroup {
public:
    static constexpr std::uint32_t Type() { return 0x90003; }

    struct Level {
        KbxRef<NyxNode> node;
        double range = 0;
        static bool less_mag(Level const& a, Level const& b) { return a.range < b.range; }
    };

    explicit NyxLODGroup(NyxScene* scene);

    bool save(NyxObjectIO& stream) const override;
    void accept(NyxNodeVisitor& visitor) override;
    NyxNode* findNode(std::string const& name) override;
    using NyxGroup::load;
    bool load(NyxNativeIO& io) override;
    void addChild(NyxNode* node) override;
    bool deleteChild(NyxNode* node) override;

    // The level to draw at distance, or null without levels. Level i covers
    // its range up to the next level's; level 0 also everything below.
    NyxNode* selectChild(double distance) const;
    // Ignored for an index that names no level.
    void setTolerance(int level, double range);

    std::vector<Level> const& getLevels() const { return levels_; }

    // Always chosen when it names a level; -1 for none.
    int forced_level_ = -1;

private:
    void sortLevels();

    std::vector<Level> levels_;
};
