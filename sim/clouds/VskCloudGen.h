#pragma once
// One cloud template, read from a cloud file (magic "VTCL"): the particle
// size rule, the colour table by height and the boxes. Each createCloud
// scatters a new cloud through the boxes, different every time.

#include <cstdint>
#include <string>
#include <vector>

#include "KbxObject.h"
#include "KbxRef.h"
#include "VskCloudBox.h"
#include "VskColorTab.h"

class VskCloud;
class VskCloudGroup;

class VskCloudGen : public KbxObject {
public:
    // Limits of a file we accept: past them a template could make the
    // program allocate without bound.
    static constexpr std::int32_t max_box_particles = 100000;
    static constexpr std::int64_t max_particles = 1000000;

    // Loads the file; one that fails leaves a template without boxes,
    // whose clouds have no particles.
    VskCloudGen(std::string const& path, float radius);
    // An empty template, to be filled in place (our generator).
    explicit VskCloudGen(float radius) : radius_(radius) {}
    ~VskCloudGen() override;

    // Reads a template file, appending its boxes to those held. False, with
    // an error line, for a file that cannot be opened, has the wrong magic,
    // ends early, gives a count out of range or has an empty colour table
    // (the drawing needs colours); the template then keeps what it had.
    bool loadCloud(std::string const& path);
    // Writes the template as loadCloud reads it; false when a write fails.
    bool saveCloud(std::string const& path) const;
    void clearBoxes() { boxes_.clear(); }

    // A new cloud for the group's scene, with the template's colours and
    // particles scattered by every box in order (the group's detail factor
    // applies).
    KbxRef<VskCloud> createCloud(VskCloudGroup& group) const;

    std::vector<KbxRef<VskCloudBox>> boxes_;
    std::int32_t min_size_ = 0;    // m, half the side of the smallest particle
    std::int32_t size_range_ = 0;  // m
    // Our generator stores the nominal cloud width (m); nothing reads it.
    std::int32_t extra_ = 0;
    VskColorTab color_tab_;
    float radius_;  // m; the group picks templates by it
};
