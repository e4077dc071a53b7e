// This device's id for the cloud store: made once, kept in the data dir.
#pragma once

#include <string>

namespace kvx {

// The id stored in <dataDir>/device-id, made and stored on the first call. A
// file that cannot be read or holds no valid id is left as it is (one error
// line says so) and a session-only id is used instead.
std::string LoadOrCreateDeviceId(const std::string& dataDir);

// A fresh id, 32 hex digits, for a session whose data dir cannot keep one.
std::string NewDeviceId();

} // namespace kvx
