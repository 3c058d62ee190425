// Simulated P-family cameras for a person to try the SDK with: runs the given
// number of cameras (1 to 8) at 198.18.0.2 and up until it is interrupted or
// terminated. Meant for the camera namespace of the private test network, where
// it must be started (ip netns exec qvcam ...); the README shows how.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_network_camera.h"

namespace {

constexpr int kFirstHost = 2, kMostCameras = 8;

constexpr uint32_t kNetwork = 0xC6120000, kNetMask = 0xFFFFFF00;  // 198.18.0.0/24
volatile std::sig_atomic_t g_stop = 0;

void Stop(int) { g_stop = 1; }

}  // namespace

int main(int argc, char** argv) {
    const int count = argc == 2 ? atoi(argv[1]) : 1;
    if (argc > 2 || count < 1 || count > kMostCameras) {
        fprintf(stderr, "usage: %s [cameras, 1 to %d]\n", argv[0], kMostCameras);
        return 2;
    }
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    std::vector<std::unique_ptr<qvsim::CSimCamera>> models;
    std::vector<std::unique_ptr<qvsim::CSimNetworkCamera>> cameras;
    for (int i = 0; i < count; ++i) {
        const int host = kFirstHost + i;
        models.push_back(std::make_unique<qvsim::CSimCamera>());
        qvsim::MakePCamera(*models.back(),
                           {.serial = 1000u + static_cast<uint32_t>(host), .macLow = static_cast<uint32_t>(host)});
        qvsim::MakeRoadCamera(*models.back());
        cameras.push_back(std::make_unique<qvsim::CSimNetworkCamera>(
            *models.back(), kNetwork + host, kNetMask, [](int d, int t, int p) { return socket(d, t, p); }));
        if (!cameras.back()->Start()) {
            fprintf(stderr, "%s: no camera at %s (not in the camera namespace?)\n", argv[0],
                    cameras.back()->AddressText().c_str());
            return 1;
        }
        printf("camera at %s, serial %u\n", cameras.back()->AddressText().c_str(), 1000u + host);
    }
    fflush(stdout);
    while (!g_stop) pause();
    for (auto& camera : cameras) camera->Stop();
    return 0;
}
