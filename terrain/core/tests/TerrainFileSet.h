#pragma once
// A builder file set in a fresh directory, for tests that open it as a
// terrain with its own reader.

#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "TzxHeightField.h"
#include "TzxTerrainBuilder.h"

namespace tiletest {

struct FileSet {
    FileSet(TzxHeightField const& field, TzxBuildParams const& p) {
        std::string error;
        dir = tmp.file("set");
        ok = buildTerrain(field, p, dir, error);
        EXPECT_TRUE(ok) << error;
    }
    std::string base() const { return dir + "/terrain"; }

    vttest::TempDir tmp;
    std::string dir;
    bool ok = false;
};

}  // namespace tiletest
