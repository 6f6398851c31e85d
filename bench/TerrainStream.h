#pragma once
// Streaming a scenery through the terrain reader as a frame loop would,
// shared by the reader benchmarks and the process that tools/bench.sh times
// beside zcat of the same files:
//   streamRecords - every texture and every TIN record of the set as plain
//                   requests that decode;
//   streamTiles   - the terrain's own requests over a whole tile tree, TIN
//                   tiles loaded level by level into the tiles.
// Both count the bytes of decoded data (texture pixels as decompressed,
// TIN records as read) and the requests that failed.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KbxThread.h"
#include "NyxImage.h"
#include "NyxImageIO.h"
#include "NyxScene.h"
#include "TzxDataReader.h"
#include "TzxDataReaderThread.h"
#include "TzxDataRequest.h"
#include "TzxGridFile.h"
#include "TzxTerrain.h"
#include "TzxTinRecord.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTexDataRequest.h"
#include "requests/TzxTileDataRequest.h"
#include "requests/TzxTinFile.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace terrainstream {

struct Counts {
    std::int64_t bytes = 0;
    int failed = 0;
    int requests = 0;
};

// What a scenery directory holds for the record stream.
struct SetFiles {
    bool ok = false;
    Tzx::HeaderInfo header;
    std::vector<std::string> textures;
    std::vector<std::uint32_t> offsets;
    long tin_size = 0;

    explicit SetFiles(std::string const& dir) {
        FILE* g = std::fopen((dir + "/terrain.grd").c_str(), "rb");
        if (!g) return;
        bool const head = header.read(g);
        std::fclose(g);
        std::error_code ec;
        tin_size = long(std::filesystem::file_size(dir + "/terrain.tin", ec));
        FILE* idx = std::fopen((dir + "/terrain.idx").c_str(), "rb");
        ok = head && !ec && idx && Tzx::readIndex(idx, header, tin_size, offsets);
        if (idx) std::fclose(idx);
        for (auto const& e : std::filesystem::recursive_directory_iterator(dir, ec))
            if (e.path().string().ends_with(".dds.gz")) textures.push_back(e.path().string());
    }
};

class TextureJob : public TzxDataRequest {
public:
    explicit TextureJob(std::string const& file) : TzxDataRequest(TEXTURE), file_(file) {}
    void process(TzxDataReader*) override {
        std::unique_ptr<NyxImageIO> io(NyxImageIO::create(file_.c_str(), nullptr));
        NyxImage image;
        status_ = io && io->load(image) ? DONE : FAILED;
        bytes_ = status_ == DONE ? image.memSize() : 0;
    }
    std::string file_;
    std::int64_t bytes_ = 0;
};

// One TIN record of the set's file, which only the reader thread reads.
class TinJob : public TzxDataRequest {
public:
    TinJob(FILE* file, long offset, long size) : TzxDataRequest(TILE), file_(file), offset_(offset), size_(size) {}
    void process(TzxDataReader*) override {
        Tzx::TinRecord record;
        status_ = std::fseek(file_, offset_, SEEK_SET) == 0 && record.read(file_, true, size_) ? DONE : FAILED;
        bytes_ = status_ == DONE ? size_ : 0;
    }
    FILE* file_;
    long offset_, size_;
    std::int64_t bytes_ = 0;
};

inline Counts streamRecords(std::string const& dir, SetFiles const& set) {
    Counts n;
    // Record sizes from the sorted offsets: up to the next record or the end.
    std::vector<std::uint32_t> sorted = set.offsets;
    std::sort(sorted.begin(), sorted.end());
    auto recordSize = [&](std::uint32_t off) {
        auto next = std::upper_bound(sorted.begin(), sorted.end(), off);
        return (next == sorted.end() ? set.tin_size : long(*next)) - long(off);
    };
    FILE* tin = std::fopen((dir + "/terrain.tin").c_str(), "rb");
    if (!tin) {
        n.failed = 1;
        return n;
    }
    {
        KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
        KbxRef<TzxDataReader> reader(new TzxDataReader);
        thread->addReader(reader);
        int outstanding = 0;
        for (std::string const& t : set.textures) {
            reader->addRequest(KbxRef<TzxDataRequest>(new TextureJob(t)));
            ++outstanding;
        }
        for (std::uint32_t off : set.offsets) {
            reader->addRequest(KbxRef<TzxDataRequest>(new TinJob(tin, long(off), recordSize(off))));
            ++outstanding;
        }
        n.requests = outstanding;
        long frame = 0;
        while (outstanding > 0) {
            reader->syncInputQueues(++frame, AmxPoint3d(0, 0, 0));
            while (KbxRef<TzxDataRequest> r = reader->getFinishedData()) {
                --outstanding;
                n.failed += r->status_ != TzxDataRequest::DONE;
                n.bytes += r->type_ == TzxDataRequest::TEXTURE ? static_cast<TextureJob*>(r.get())->bytes_
                                                               : static_cast<TinJob*>(r.get())->bytes_;
            }
            KbxThread::usleep(100);
        }
    }
    std::fclose(tin);
    return n;
}

// Every tile of the tree made and asked for its texture, every TIN tile for
// its finest level.
inline void makeTiles(TzxTile* tile, int& requested) {
    if (!tile) return;
    if (tile->getCreateTexture()->state_ == TzxTexture::REQUESTED) ++requested;
    if (auto* quad = dynamic_cast<TzxQuadTile*>(tile)) {
        for (int dir = 0; dir < 4; ++dir) {
            double const lat = dir < 2 ? (quad->latS() * 3 + quad->latN()) / 4 : (quad->latS() + quad->latN() * 3) / 4;
            double const lon =
                dir % 2 == 0 ? (quad->lonW() * 3 + quad->lonE()) / 4 : (quad->lonW() + quad->lonE() * 3) / 4;
            quad->findTile(lat, lon);
            makeTiles(quad->children_[dir].get(), requested);
        }
    }
}

// The terrain opened over the set (before the stream: not counted by the
// benchmark) and streamed by its reader until every request came back.
inline std::unique_ptr<TzxTerrain> openTerrain(NyxScene& scene, std::string const& dir) {
    auto terrain = std::make_unique<TzxTerrain>(&scene);
    TzxTinFile local;
    if (!tzxOpenTerrainFiles(*terrain, dir + "/terrain", local)) return {};
    terrain->tex_path_ = dir + "/L%d/%03d_%03d.dds.gz";
    return terrain;
}

inline Counts streamTiles(TzxTerrain& terrain, std::string const& dir) {
    Counts n;
    terrain.startReader(dir + "/terrain");
    int outstanding = 0;
    makeTiles(terrain.root_tile_.get(), outstanding);  // a texture each, a head for each TIN tile
    for (TzxTinTile* t : terrain.tin_grid_) outstanding += t != nullptr;
    n.requests = outstanding;
    long frame = 0;
    while (outstanding > 0) {
        terrain.data_reader_->syncInputQueues(++frame, AmxPoint3d(0, 0, 0));
        while (KbxRef<TzxDataRequest> r = terrain.data_reader_->getFinishedData()) {
            --outstanding;
            n.failed += r->status_ != TzxDataRequest::DONE;
            if (r->type_ == TzxDataRequest::TEXTURE) {
                auto* tr = static_cast<TzxTexDataRequest*>(r.get());
                n.bytes += tr->image_ ? tr->image_->memSize() : 0;
                if (tr->tile_->texture_) tr->tile_->texture_->state_ = TzxTexture::MISSING;
                continue;
            }
            auto* tr = static_cast<TzxTileDataRequest*>(r.get());
            tr->apply();
            tr->tile_->load_state_ = 2;
            n.bytes += tr->bytes_;
            if (tr->level_ < 0 && tr->status_ == TzxDataRequest::DONE) {
                tr->tile_->load_state_ = 1;
                terrain.reader_->addRequest(tr->tile_, 99);  // up to the finest level
                ++outstanding;
                ++n.requests;
            }
        }
        KbxThread::usleep(100);
    }
    return n;
}

}  // namespace terrainstream
