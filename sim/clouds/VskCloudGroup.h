#pragma once
// The scene node under which all cumulus clouds of a flight hang, one
// transform per cloud, sorted back to front for the blended particles. It
// owns the five cloud templates, the texture atlas and the state the clouds
// share, the sun direction that lights them and the earth-centred point
// that is the scene's origin. The atmosphere asks it for the clouds of its
// strong thermals.

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "AmxPoint.h"
#include "AmxTransform3.h"
#include "AmxVector.h"
#include "KbxRef.h"
#include "NyxDistSortedGroup.h"
#include "NyxState.h"
#include "NyxTransform.h"
#include "VskCloud.h"
#include "VskCloudFactory.h"
#include "VskCloudGen.h"

class NyxImage;
class NyxReducedTarget;
class NyxScratchTexture;
class VskOptions;

class VskCloudGroup : public NyxDistSortedGroup, public VskCloudFactory {
public:
    struct Template {
        char const* file;  // under the data directory
        float radius;      // m
    };
    // Smallest first: createCloud takes the first that is wider than asked.
    static constexpr Template template_files[5] = {{"/clouds/cu300.clo", 150.0f},
                                              {"/clouds/cu500.clo", 250.0f},
                                              {"/clouds/cu700.clo", 350.0f},
                                              {"/clouds/cu1000.clo", 500.0f},
                                              {"/clouds/cu2000.clo", 800.0f}};
    static constexpr char const* atlas_file = "/clouds/cumulus.tif";

    explicit VskCloudGroup(NyxScene* scene);
    ~VskCloudGroup() override;

    // Stores the origin, sets the group's state (depth test, no depth
    // writes) and the shared cloud state, loads the atlas from the data
    // directory and then the templates. False, with an error line, when the
    // atlas cannot be read; a template that cannot is left empty.
    bool initialize(AmxPoint3d const& origin);
    // Appends the five templates, read from the data directory.
    void loadTemplates();

    // Index of the template for a cloud of the size (m): the first, among
    // all but the last, whose radius is greater, else the last.
    int templateIndex(double size) const;
    // A cloud of the template for the size, under the transform (new and
    // empty, made by the caller for the group's scene), placed at the
    // position (degrees, degrees, m) and added to the group. Null when the
    // group has no templates or the index is out of range.
    VskCloud* createCloud(double size, double lat, double lon, double alt, NyxTransform* transform);
    VskCloud* createCloudIndex(int index, double lat, double lon, double alt, NyxTransform* transform);

    // The cloud's frame at the position: x north, y east, z down, relative
    // to the earth-centred origin.
    static AmxTransform3f placement(double lat, double lon, double alt, AmxPoint3d const& origin);

    // For the atmosphere: a cloud made hidden (its thermal fades it in)
    // under a transform of its own; the thermal's link holds both.
    KbxRef<VskThermalCloud> createCloud(float radius, double lat, double lon, double alt) override;
    void deleteCloud(VskThermalCloud* cloud) override;

    // Per cell of a 4 x 4 atlas (cell k: column k % 4, row k / 4 from the
    // first row), the part of a particle's square (a0, b0, a1, b1 in -1..1,
    // b0 = -a1, b1 = -a0: see VskCloudParticle::render) outside which no
    // sample reaches a texel whose alpha passes the test GREATER alpha_ref;
    // a0 > a1 when none in the cell does.
    using CellCover = std::array<std::array<float, 4>, 16>;
    static CellCover cellCover(NyxImage const& atlas, float alpha_ref);

    // The small target through which the group's near clouds draw their
    // particles over the fill budget: one for all, made on first use.
    NyxReducedTarget& reducedTarget();
    // What the group's clouds draw their pictures into before each is
    // copied into the cloud's own texture: one for all, made on first use.
    NyxScratchTexture& pictureScratch();

    // Stored normalised.
    void setLightDirection(AmxVector3f const& direction);
    // The cloud settings of the program options: the particle density and
    // how the clouds draw. For clouds made after the call.
    void setOptions(VskOptions const& options);

    AmxVector3f light_dir_{0, 0, 0};  // unit vector towards the sun
    AmxPoint3d origin_{0, 0, 0};      // earth-centred, m
    KbxRef<NyxState> cloud_state_;
    std::vector<KbxRef<VskCloudGen>> templates_;
    double cloud_detail_ = 1.0;
    // Of the atlas; whole squares until it is read.
    CellCover cell_cover_;
    VskCloudDrawOptions draw_options_;
    std::unique_ptr<NyxReducedTarget> reduced_;
    std::unique_ptr<NyxScratchTexture> scratch_;
};
