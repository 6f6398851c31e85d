// The terrain reader's throughput: every texture and every TIN tile record of
// the demo scenery, handed to the reader thread as requests and taken back
// as a frame loop would, in MB of decoded data per second (texture pixels as
// decompressed, TIN records as read). Once with the pause between reader
// passes the simulator uses and once without it.
//
// VT_BENCH_TERRAIN_DIR names where the scenery is built, so that
// tools/bench.sh can time zcat on the same files.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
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
#include "TzxDemoField.h"
#include "TzxTerrain.h"
#include "TzxTerrainBuilder.h"
#include "TzxTinRecord.h"
#include "requests/TzxTerrainReader.h"
#include "requests/TzxTexDataRequest.h"
#include "requests/TzxTileDataRequest.h"
#include "requests/TzxTinFile.h"
#include "tiles/TzxQuadTile.h"
#include "tiles/TzxTinTile.h"

namespace {

struct ReaderScenery {
    ReaderScenery() {
        if (char const* env = std::getenv("VT_BENCH_TERRAIN_DIR")) {
            dir = env;
        } else {
            std::string t = (std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "/tmp") + std::string("/vtreader.XXXXXX");
            dir = mkdtemp(t.data()) ? t : std::string();
            owned = true;
        }
        TzxBuildParams params = TzxBuildParams::around(44.2, 5.9, 60000.0, 6);
        params.tin_levels = 4;
        params.tex_size = 256;
        std::string error;
        // A scenery this fixture finished building before is used again.
        std::string const stamp = dir + "/.reader-bench-built";
        if (dir.empty()) return;
        if (!std::filesystem::exists(stamp)) {
            if (!buildTerrain(TzxDemoField(44.2, 5.9, 1), params, dir, error)) return;
            if (FILE* f = std::fopen(stamp.c_str(), "w")) std::fclose(f);
        }
        FILE* g = std::fopen((dir + "/terrain.grd").c_str(), "rb");
        if (!g) return;
        ok = header.read(g);
        std::fclose(g);
        for (auto const& e : std::filesystem::recursive_directory_iterator(dir))
            if (e.path().string().ends_with(".dds.gz")) textures.push_back(e.path().string());
        std::error_code ec;
        tin_size = long(std::filesystem::file_size(dir + "/terrain.tin", ec));
    }
    ~ReaderScenery() {
        std::error_code ec;
        if (owned) std::filesystem::remove_all(dir, ec);
    }
    std::string dir;
    bool owned = false;
    bool ok = false;
    Tzx::HeaderInfo header;
    std::vector<std::string> textures;
    long tin_size = 0;
};

ReaderScenery const& readerScenery() {
    static ReaderScenery const s;
    return s;
}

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

void BM_TerrainReaderThroughput(benchmark::State& state) {
    ReaderScenery const& s = readerScenery();
    if (!s.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    Tzx::data_reader_sleep = static_cast<int>(state.range(0));
    // Record sizes from the sorted offsets: up to the next record or the end.
    std::vector<std::uint32_t> offsets;
    {
        FILE* idx = std::fopen((s.dir + "/terrain.idx").c_str(), "rb");
        if (!idx || !Tzx::readIndex(idx, s.header, s.tin_size, offsets)) state.SkipWithError("index refused");
        if (idx) std::fclose(idx);
    }
    std::vector<std::uint32_t> sorted = offsets;
    std::sort(sorted.begin(), sorted.end());
    auto recordSize = [&](std::uint32_t off) {
        auto next = std::upper_bound(sorted.begin(), sorted.end(), off);
        return (next == sorted.end() ? s.tin_size : long(*next)) - long(off);
    };

    std::int64_t bytes = 0;
    int failed = 0;
    for (auto _ : state) {
        KbxRef<TzxDataReaderThread> thread(new TzxDataReaderThread);
        KbxRef<TzxDataReader> reader(new TzxDataReader);
        FILE* tin = std::fopen((s.dir + "/terrain.tin").c_str(), "rb");
        if (!tin) {
            state.SkipWithError("no TIN file");
            break;
        }
        thread->addReader(reader);
        int outstanding = 0;
        for (std::string const& t : s.textures) {
            reader->addRequest(KbxRef<TzxDataRequest>(new TextureJob(t)));
            ++outstanding;
        }
        for (std::uint32_t off : offsets) {
            reader->addRequest(KbxRef<TzxDataRequest>(new TinJob(tin, long(off), recordSize(off))));
            ++outstanding;
        }
        long frame = 0;
        while (outstanding > 0) {
            reader->syncInputQueues(++frame, AmxPoint3d(0, 0, 0));
            while (KbxRef<TzxDataRequest> r = reader->getFinishedData()) {
                --outstanding;
                failed += r->status_ != TzxDataRequest::DONE;
                bytes += r->type_ == TzxDataRequest::TEXTURE ? static_cast<TextureJob*>(r.get())->bytes_
                                                             : static_cast<TinJob*>(r.get())->bytes_;
            }
            KbxThread::usleep(100);
        }
        thread = nullptr;
        std::fclose(tin);
    }
    Tzx::data_reader_sleep = 2000;
    if (failed) state.SkipWithError("requests failed");
    state.SetBytesProcessed(bytes);
    state.counters["requests"] = double(s.textures.size() + offsets.size());
}
// The simulator's pause between passes, and none.
BENCHMARK(BM_TerrainReaderThroughput)->Arg(2000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every tile of the tree made and asked for its texture, every TIN tile for
// its finest level.
void makeTiles(TzxTile* tile, int& requested) {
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

// The same data through the terrain's own requests: the tile tree made over
// the scenery and streamed by its reader, TIN tiles loaded level by level
// into the tiles and their vertices computed as a frame would.
void BM_TerrainStreamDemo(benchmark::State& state) {
    ReaderScenery const& s = readerScenery();
    if (!s.ok) {
        state.SkipWithError("demo scenery not built");
        return;
    }
    Tzx::data_reader_sleep = static_cast<int>(state.range(0));
    std::int64_t bytes = 0;
    int failed = 0, requests = 0;
    for (auto _ : state) {
        state.PauseTiming();
        NyxScene scene;
        auto terrain = std::make_unique<TzxTerrain>(&scene);
        TzxTinFile local;
        if (!tzxOpenTerrainFiles(*terrain, s.dir + "/terrain", local)) {
            state.SkipWithError("scenery not opened");
            break;
        }
        terrain->tex_path_ = s.dir + "/L%d/%03d_%03d.dds.gz";
        state.ResumeTiming();
        terrain->startReader(s.dir + "/terrain");
        int outstanding = 0;
        makeTiles(terrain->root_tile_.get(), outstanding);  // a texture each, a head for each TIN tile
        for (TzxTinTile* t : terrain->tin_grid_) outstanding += t != nullptr;
        requests = outstanding;
        long frame = 0;
        while (outstanding > 0) {
            terrain->data_reader_->syncInputQueues(++frame, AmxPoint3d(0, 0, 0));
            while (KbxRef<TzxDataRequest> r = terrain->data_reader_->getFinishedData()) {
                --outstanding;
                failed += r->status_ != TzxDataRequest::DONE;
                if (r->type_ == TzxDataRequest::TEXTURE) {
                    auto* tr = static_cast<TzxTexDataRequest*>(r.get());
                    bytes += tr->image_ ? tr->image_->memSize() : 0;
                    if (tr->tile_->texture_) tr->tile_->texture_->state_ = TzxTexture::MISSING;
                    continue;
                }
                auto* tr = static_cast<TzxTileDataRequest*>(r.get());
                tr->apply();
                tr->tile_->load_state_ = 2;
                bytes += tr->bytes_;
                if (tr->level_ < 0 && tr->status_ == TzxDataRequest::DONE) {
                    tr->tile_->load_state_ = 1;
                    terrain->reader_->addRequest(tr->tile_, 99);  // up to the finest level
                    ++outstanding;
                    ++requests;
                }
            }
            KbxThread::usleep(100);
        }
        state.PauseTiming();
        terrain.reset();
        state.ResumeTiming();
    }
    Tzx::data_reader_sleep = 2000;
    if (failed) state.SkipWithError("requests failed");
    state.SetBytesProcessed(bytes);
    state.counters["requests"] = double(requests);
}
BENCHMARK(BM_TerrainStreamDemo)->Arg(2000)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
