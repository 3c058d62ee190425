// How long the recorder disk's copies wait on the camera's progress counter.
// A copy whose counter stands still for kNoProgressMs gives up; a refresh of
// the storage area waits at most kRefreshMs for its copy. Tests that must pass
// through these waits shorten them with SetDiskWaitsForTests, which the product
// never calls.
#pragma once

#include <cstdint>

namespace disk {

inline constexpr uint32_t kNoProgressMs = 10000;
inline constexpr uint32_t kRefreshMs = 1500;

struct DiskWaits {
    uint32_t noProgressMs = kNoProgressMs;
    uint32_t refreshMs = kRefreshMs;
};

// The waits in force.
DiskWaits CurrentDiskWaits();
// Tests only: other waits, until called again (0, 0 restores the product's).
void SetDiskWaitsForTests(uint32_t noProgressMs, uint32_t refreshMs);

}  // namespace disk
