#include "VskVPos.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "KbxCfgFile.h"
#include "KbxLogger.h"
#include "MD5.h"

namespace {

std::mutex s_salt_mutex;
std::string s_salt;
std::string s_domain;  // guarded by s_salt_mutex

std::string lowerCase(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string currentSalt() {
    std::lock_guard<std::mutex> lock(s_salt_mutex);
    return s_salt;
}

// Overwrites a text that held a secret before it is freed.
void wipe(std::string& s) {
    if (!s.empty()) explicit_bzero(s.data(), s.size());
    s.clear();
}

void md5Hex(std::string& text, std::string& hash) {
    MD5 md5;
    md5.update(reinterpret_cast<unsigned char const*>(text.data()), static_cast<unsigned int>(text.size()));
    md5.finalize();
    std::unique_ptr<char[]> hex(md5.hex_digest());
    hash = hex.get();
    wipe(text);
}

}  // namespace

void VskVPos::setSalt(std::string const& salt) {
    std::lock_guard<std::mutex> lock(s_salt_mutex);
    wipe(s_salt);
    s_salt = salt;
}

bool VskVPos::hasSalt() {
    std::lock_guard<std::mutex> lock(s_salt_mutex);
    return !s_salt.empty();
}

void VskVPos::setDomain(std::string const& domain) {
    std::lock_guard<std::mutex> lock(s_salt_mutex);
    s_domain = lowerCase(domain);
}

std::string VskVPos::domain() {
    std::lock_guard<std::mutex> lock(s_salt_mutex);
    return s_domain;
}

bool VskVPos::isServiceHost(std::string const& host) {
    std::string const d = domain();
    return !d.empty() && lowerCase(host).find(d) != std::string::npos;
}

bool VskVPos::readConfig(std::string const& path) {
    KbxCfgFile file(path);
    if (file.fail()) {
        Kbx::logError() << "VskVPos: couldn't read settings file \"" << path << "\"" << Kbx::endl;
        return false;
    }
    constexpr int size = 2048;
    char line[size];
    char value[size];
    bool found = false;
    while (file.getLine(line, size)) {
        if (file.getStringVal(line, "vpos_salt", value, size)) {
            setSalt(value);
            explicit_bzero(value, sizeof value);
            found = true;
        } else if (file.getStringVal(line, "vpos_domain", value, size)) {
            setDomain(value);
        }
    }
    explicit_bzero(line, sizeof line);
    if (!found) Kbx::logWarning() << "VskVPos: no vpos_salt in \"" << path << "\"" << Kbx::endl;
    return found;
}

void VskVPos::cryptPasswd(std::string const& passwd, std::string& hash) {
    std::string salt = currentSalt();
    if (salt.empty()) Kbx::logWarning() << "VskVPos: no password salt is set; the tracking login will fail" << Kbx::endl;
    std::string text = passwd + salt;
    wipe(salt);
    md5Hex(text, hash);
}

void VskVPos::cryptPasswd(std::string const& first, std::string const& second, std::string& hash) {
    std::string text = second + first;
    md5Hex(text, hash);
}

bool VskVPos::parseTags(std::string const& line, std::vector<TagValue>& tags) {
    std::string open_tag, tag, value;
    bool in_tag = false;
    bool closing = false;

    for (std::size_t i = 0; i < line.size(); ++i) {
        char const c = line[i];
        switch (c) {
        case '{':
            if (i + 1 == line.size()) {
                std::fputs("Parse error: open tag on end of line!\n", stderr);
                return false;
            }
            in_tag = true;
            closing = false;
            break;
        case '/':
            closing = true;
            break;
        case '}':
            if (closing) {
                if (open_tag == tag)
                    tags.push_back({tag, value});
                else
                    std::fprintf(stderr, "Warning: tag pair mismatch: {%s}, {/%s}\n", open_tag.c_str(), tag.c_str());
            } else {
                open_tag = tag;
            }
            // Also after a mismatch: the next tag starts afresh.
            tag.clear();
            value.clear();
            in_tag = false;
            closing = false;
            break;
        default:
            if (in_tag)
                tag += c;
            else
                value += c;
            break;
        }
    }
    return true;
}
