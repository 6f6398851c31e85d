#pragma once
// The simulator's data directory pointed at a tree for one benchmark and
// given back when the scope ends, early returns included.

#include <string>

#include "VskDataDir.h"

namespace vtbench {

class DataDirScope {
public:
    explicit DataDirScope(std::string const& dir) : saved_(Vsk::data_dir) { Vsk::data_dir = dir; }
    ~DataDirScope() { Vsk::data_dir = saved_; }
    DataDirScope(DataDirScope const&) = delete;
    DataDirScope& operator=(DataDirScope const&) = delete;

private:
    std::string saved_;
};

}  // namespace vtbench
