#include "objects/TzxTileModelList.h"

#include <fcntl.h>
#include <strings.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string_view>

#include "KbxCfgFile.h"
#include "KbxFileUtil.h"
#include "KbxLogger.h"

std::string tzxTileModelListPath(std::string const& data_dir, int row, int col) {
    char name[32];
    std::snprintf(name, sizeof name, "/models/tm%03d%03d.dat", row, col);
    return data_dir + name;
}

namespace {

// Most cells stand no models and their lists are a comment: a list that is
// short, opens no block and includes nothing holds no entry, which one read
// tells without setting up the configuration reader. False when the list is
// missing; `none` true when it surely holds nothing.
bool holdsNothing(std::string const& path, bool& none) {
    none = false;
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char text[4096];
    ssize_t const n = ::read(fd, text, sizeof text);
    ::close(fd);
    if (n < 0 || n == ssize_t(sizeof text)) return true;
    std::string_view const v(text, std::size_t(n));
    none = v.find('{') == std::string_view::npos && v.find("include") == std::string_view::npos;
    return true;
}

}  // namespace

std::vector<TzxTileModelEntry> tzxReadTileModelList(std::string const& path) {
    std::vector<TzxTileModelEntry> out;
    bool none = false;
    if (!holdsNothing(path, none) || none) return out;
    KbxCfgFile in(path);
    if (in.fail()) return out;
    char line[KbxCfgFile::bufsize];
    while (in.getLine(line, sizeof line)) {
        if (!in.getStartBlock(line, "model")) continue;
        TzxTileModelEntry e;
        char text[KbxCfgFile::bufsize] = "";
        char coosys[KbxCfgFile::bufsize] = "";
        while (in.getLine(line, sizeof line) && !in.getEndBlock(line)) {
            if (in.getIntVal(line, "id", e.id) || in.getStringVal(line, "file", text) ||
                in.getRealVal(line, "lat", e.lat) || in.getRealVal(line, "lon", e.lon) ||
                in.getRealVal(line, "alt", e.alt) || in.getRealVal(line, "rx", e.rx) ||
                in.getRealVal(line, "ry", e.ry) || in.getRealVal(line, "rz", e.rz) ||
                in.getBoolVal(line, "rel_gnd", e.rel_gnd))
                continue;
            if (in.getStringVal(line, "coosys", coosys))
                e.coosys = strcasecmp(coosys, "surface") == 0 ? Tzx::COOSYS_SURFACE : Tzx::COOSYS_EARTH;
        }
        e.file = text;
        if (e.id < 0) {
            Kbx::logWarning() << "No id given for tile model " << e.file << " in " << path << Kbx::endl;
            continue;
        }
        // The name becomes a path under the models directory.
        if (!Kbx::isPlainName(e.file)) {
            Kbx::logError() << "Tile model " << e.id << " in " << path << ": file is not a plain name" << Kbx::endl;
            continue;
        }
        out.push_back(std::move(e));
    }
    return out;
}
