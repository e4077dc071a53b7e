/*
 * Gives this device a stable id for the cloud store. A valid stored id is returned, and a missing
 * file leads to a new random id that is written for later starts. A file that is unusable or
 * cannot be written costs a log line, and the caller still gets an id for the session.
 */
#include "app/device_id.h"

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "engine/core/log.h"

namespace kvx {

namespace {

bool ValidId(const std::string& id) {
    if (id.size() < 8 || id.size() > 64) return false;
    // isalnum is undefined for negative values other than EOF, so a char above 127 must become
    // unsigned first.
    for (char c : id)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '-')) return false;
    return true;
}

// 128 bits from the operating system's entropy: ids must differ between
// devices, which the engine's seeded generator is made not to do.
std::string MakeIdFromEntropy() {
    std::random_device rd;
    std::ostringstream s;
    for (int i = 0; i < 4; ++i) {
        // Eight digits and the terminator; %08x pads, so 0x1f becomes 0000001f and the four parts
        // always make 32 digits.
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(rd()));
        s << part;
    }
    return s.str();
}

} // namespace

std::string NewDeviceId() { return MakeIdFromEntropy(); }

std::string LoadOrCreateDeviceId(const std::string& dataDir) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(dataDir) / "device-id";
    std::error_code ec;
    if (fs::exists(path, ec)) {
        std::ifstream in(path);
        std::string id;
        if (in && std::getline(in, id)) {
            while (!id.empty() && (id.back() == '\r' || id.back() == ' ')) id.pop_back();
            if (ValidId(id)) return id;
        }
        Log::Error(Str(path.string(), ": not a device id (8 to 64 letters, digits or '-'); this session uses a new one and leaves the file as it is"));
        return MakeIdFromEntropy();
    }
    std::string id = MakeIdFromEntropy();
    // Written beside and renamed into place, so a crash never leaves half an id.
    const fs::path temp = fs::path(dataDir) / "device-id.tmp";
    {
        std::ofstream out(temp, std::ios::trunc);
        out << id << '\n';
        // Closed before the test so that a failed flush, such as on a full disk, is seen before
        // the rename.
        out.close();
        if (!out) {
            Log::Warning(Str(path.string(), ": cannot be written; this session's device id is not kept"));
            fs::remove(temp, ec);
            return id;
        }
    }
    fs::rename(temp, path, ec);
    if (ec) {
        Log::Warning(Str(path.string(), ": cannot be written (", ec.message(), "); this session's device id is not kept"));
        fs::remove(temp, ec);
    }
    return id;
}

} // namespace kvx
