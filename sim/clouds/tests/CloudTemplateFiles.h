#pragma once
// Template files for the tests: a small template built in place, written
// with the template writer, and damaged copies of its bytes.

#include <cstdint>
#include <cstring>
#include <string>

#include "KbxRef.h"
#include "TestSupport.h"
#include "VskCloudGen.h"

namespace cloudtest {

// Two boxes, three colours; sizes 20 + 0..10 m.
inline KbxRef<VskCloudGen> smallTemplate() {
    KbxRef<VskCloudGen> gen = new VskCloudGen(150.0f);
    gen->min_size_ = 20;
    gen->size_range_ = 10;
    gen->extra_ = 300;
    gen->color_tab_.heights_ = {0.0f, 100.0f, 200.0f};
    gen->color_tab_.colors_ = {NyxColor4f(0.5f, 0.5f, 0.6f, 1.0f), NyxColor4f(0.8f, 0.8f, 0.8f, 1.0f),
                               NyxColor4f(1.0f, 1.0f, 1.0f, 1.0f)};
    KbxRef<VskCloudBox> base = new VskCloudBox;
    base->setGeometry(0, 0, 0, 300, 300, 50);
    base->base_in_ = 3;
    base->count_ = 12;
    gen->boxes_.push_back(base);
    KbxRef<VskCloudBox> top = new VskCloudBox;
    top->setGeometry(20, -10, -50, 200, 180, 150);
    top->count_ = 20;
    gen->boxes_.push_back(top);
    return gen;
}

// Offsets in the small template's file.
constexpr std::size_t table_count_at = 16;
constexpr std::size_t box_count_at = 20 + 3 * 8;
constexpr std::size_t first_box_at = box_count_at + 4;

inline std::string templateBytes(VskCloudGen const& gen, vttest::TempDir const& dir) {
    std::string const path = dir.file("written.clo");
    if (!gen.saveCloud(path)) return {};
    return vttest::readFile(path);
}

inline void putInt(std::string& bytes, std::size_t at, std::int32_t value) {
    std::memcpy(&bytes[at], &value, 4);
}

inline void putFloat(std::string& bytes, std::size_t at, float value) { std::memcpy(&bytes[at], &value, 4); }

}  // namespace cloudtest
