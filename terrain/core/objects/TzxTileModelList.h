#pragma once
// The list of models standing on one TIN tile's cell, a configuration file
// "<data_dir>/models/tm<row><col>.dat" of "model" blocks:
//
//   model {
//     id = 12            # required: one model per id across the terrain
//     file = hangar.nyx  # under <data_dir>/models/
//     coosys = surface   # model axes north/east/up at its place; else earth axes
//     lat = 44.2  lon = 5.9  alt = 540   # degrees, metres
//     rx = 0  ry = 0  rz = 90            # degrees
//     rel_gnd = true     # alt above the ground
//   }

#include <string>
#include <vector>

#include "objects/TzxGeoGfxNode.h"

struct TzxTileModelEntry {
    int id = -1;
    std::string file;
    Tzx::Coosys coosys = Tzx::COOSYS_EARTH;
    double lat = 0.0, lon = 0.0, alt = 0.0;
    double rx = 0.0, ry = 0.0, rz = 0.0;
    bool rel_gnd = false;
};

// The entries of the list at path, in file order; a missing file has none.
// A block without an id is skipped with a warning in the log; one whose file
// is not a plain name in the models directory is refused with a log line.
std::vector<TzxTileModelEntry> tzxReadTileModelList(std::string const& path);
// The list's path for the cell.
std::string tzxTileModelListPath(std::string const& data_dir, int row, int col);
