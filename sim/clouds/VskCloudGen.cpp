/*
 * Loads a cloud template from its file, saves it in the same layout and makes clouds from it.
 * Loading gathers everything in locals and changes the template only after the last check. Making
 * a cloud hands one new cloud to each box in turn, and each adds its particles to it.
 */
#include "VskCloudGen.h"

#include <cstring>
#include <memory>

#include "KbxLogger.h"
#include "VskCloud.h"
#include "VskCloudFileIO.h"
#include "VskCloudGroup.h"

namespace {

// Closes the file on every early return; unique_ptr does not call it for a null pointer, so a
// failed fopen is fine.
struct FileCloser {
    void operator()(FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<FILE, FileCloser>;

// Four bytes without a terminating zero, so they are compared and written by length.
constexpr char magic[4] = {'V', 'T', 'C', 'L'};

}  // namespace

VskCloudGen::VskCloudGen(std::string const& path, float radius) : radius_(radius) { loadCloud(path); }

VskCloudGen::~VskCloudGen() = default;

bool VskCloudGen::loadCloud(std::string const& path) {
    Kbx::logDebug() << "loadCloud(" << path << ")" << Kbx::endl;
    FilePtr file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        Kbx::logError() << "error: failed to open input file " << path << Kbx::endl;
        return false;
    }
    char head[4];
    if (std::fread(head, 1, 4, file.get()) != 4 || std::memcmp(head, magic, 4) != 0) {
        Kbx::logError() << "error: not a cloud file: " << path << Kbx::endl;
        return false;
    }
    auto refuse = [&path](char const* why) {
        Kbx::logError() << "error: damaged cloud file " << path << ": " << why << Kbx::endl;
        return false;
    };
    // Everything is read aside and taken over only when the whole file is
    // sound.
    std::int32_t header[3];
    for (std::int32_t& v : header)
        if (!VskCloudFile::read(file.get(), v)) return refuse("header cut short");
    VskColorTab table;
    if (!table.readData(file.get())) return refuse("colour table cut short or its count out of range");
    if (table.heights_.empty()) return refuse("empty colour table");
    std::int32_t count = 0;
    if (!VskCloudFile::read(file.get(), count)) return refuse("box count missing");
    Kbx::logDebug() << " - " << count << " boxes" << Kbx::endl;
    // Checked before the reserve below: 10 boxes need 520 more bytes.
    if (!VskCloudFile::countFits(file.get(), count, VskCloudBox::record_bytes)) return refuse("box count out of range");
    std::vector<KbxRef<VskCloudBox>> boxes;
    boxes.reserve(VskCloudFile::reserveFor(file.get(), count));
    std::int64_t particles = 0;
    // Boxes already held count too, since loading appends. Each counts for at least one particle,
    // as genParticles never makes fewer, even for a negative count.
    for (auto const& held : boxes_) particles += std::max<std::int32_t>(1, held->count_);
    for (std::int32_t i = 0; i < count; ++i) {
        KbxRef<VskCloudBox> box = new VskCloudBox;
        if (!box->readData(file.get())) return refuse("box record cut short or not a number");
        if (box->count_ > max_box_particles) return refuse("particle count out of range");
        particles += std::max<std::int32_t>(1, box->count_);
        if (particles > max_particles) return refuse("too many particles");
        boxes.push_back(box);
    }
    // No step from here on refuses the file. Sizes and colours are replaced while boxes are added,
    // so after a second load all boxes use the newer file's values.
    min_size_ = header[0];
    size_range_ = header[1];
    extra_ = header[2];
    color_tab_ = std::move(table);
    boxes_.insert(boxes_.end(), boxes.begin(), boxes.end());
    Kbx::logDebug() << " - ok" << Kbx::endl;
    return true;
}

bool VskCloudGen::saveCloud(std::string const& path) const {
    FilePtr file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    bool ok = std::fwrite(magic, 1, 4, file.get()) == 4 && VskCloudFile::write(file.get(), min_size_) &&
              VskCloudFile::write(file.get(), size_range_) && VskCloudFile::write(file.get(), extra_) &&
              color_tab_.writeData(file.get()) &&
              VskCloudFile::write(file.get(), static_cast<std::int32_t>(boxes_.size()));
    for (auto const& box : boxes_) ok = ok && box->writeData(file.get());
    // fclose writes out what is still buffered and can fail, so its result counts. It stands
    // before ok so that the file is closed even after a failed write; release keeps the deleter
    // from closing it again.
    return std::fclose(file.release()) == 0 && ok;
}

KbxRef<VskCloud> VskCloudGen::createCloud(VskCloudGroup& group) const {
    KbxRef<VskCloud> cloud = new VskCloud(group.scene_, &group, group.draw_options_);
    cloud->color_tab_ = color_tab_;
    // Points into the group, so a later setLightDirection reaches this cloud too; the group must
    // outlive that use.
    cloud->light_ = &group.light_dir_;
    for (auto const& box : boxes_)
        box->genParticles(static_cast<float>(min_size_), static_cast<float>(size_range_), *cloud, group.cloud_detail_);
    return cloud;
}
