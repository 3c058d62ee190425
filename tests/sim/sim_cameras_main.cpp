// Simulated cameras for a person to try the SDK with: runs the given number of
// P-family cameras (1 when nothing is given), after --kf of KF cameras and
// after --bn of BN cameras, 8 at most in all, at 198.18.0.2 and up (P, then KF,
// then BN) until it is interrupted or terminated. The KF and BN cameras hold a
// short recording to download.
// Meant for the camera namespace of the private test network, where it must be
// started (ip netns exec qvcam ...); the README shows how.
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "tests/sim/sim_bn_camera.h"
#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_kf_camera.h"
#include "tests/sim/sim_network_camera.h"

namespace {

constexpr int kFirstHost = 2, kMostCameras = 8;
// The recording each KF and BN camera holds: frames 0 to 9.
constexpr uint32_t kRecordedFrames = 10;
constexpr uint16_t kKFFrameWidth = 320, kKFFrameHeight = 240;
constexpr int kKFComponents = 3;

// The address has its first number in the top byte (0xC6 is 198, 0x12 is 18), so adding a host
// number gives that camera's address: kNetwork + 2 is 198.18.0.2.
constexpr uint32_t kNetwork = 0xC6120000, kNetMask = 0xFFFFFF00;  // 198.18.0.0/24
// The type a signal handler may write while the main loop reads it; volatile makes the loop load
// it again on each pass.
volatile std::sig_atomic_t g_stop = 0;

// Only sets the flag, because little else is allowed inside a signal handler; the cameras are
// stopped by main after its loop ends.
void Stop(int) { g_stop = 1; }

// Returns the exit status for main to pass on: 2 for a bad command line, as against 1 for a camera
// that does not start.
int Usage(const char* program) {
    fprintf(stderr, "usage: %s [P cameras] [--kf KF cameras] [--bn BN cameras], %d cameras at most\n", program,
            kMostCameras);
    return 2;
}

// Handed to every camera as its way to open sockets. They open in the network namespace the
// process runs in, which is why the program must be started inside the right one.
int SocketHere(int domain, int type, int protocol) { return socket(domain, type, protocol); }

}  // namespace

int main(int argc, char** argv) {
    // -1 means that no P count was given, which keeps it apart from a given 0.
    int pCount = -1, kfCount = 0, bnCount = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        // An option needs a value after it. A trailing "--kf" fails this test, is refused as a P
        // count further down and ends in Usage, as does a second plain number.
        if (argument == "--kf" && i + 1 < argc)
            kfCount = atoi(argv[++i]);
        else if (argument == "--bn" && i + 1 < argc)
            bnCount = atoi(argv[++i]);
        else if (pCount < 0 && argument != "--kf" && argument != "--bn")
            pCount = atoi(argument.c_str());
        else
            return Usage(argv[0]);
    }
    // One P camera is the default only when no other family is asked for: no arguments give 1,
    // "--kf 2" alone gives 0.
    if (pCount < 0) pCount = kfCount > 0 || bnCount > 0 ? 0 : 1;
    const int total = pCount + kfCount + bnCount;
    // The KF and BN counts are tested one by one because the sum can hide a negative one: "--kf 9
    // --bn -1" adds up to 8.
    if (pCount < 0 || kfCount < 0 || bnCount < 0 || total < 1 || total > kMostCameras) return Usage(argv[0]);
    // Installed before the first camera starts, so a signal during start-up is kept in the flag
    // and ends the wait loop before its first pause.
    std::signal(SIGINT, Stop);
    std::signal(SIGTERM, Stop);
    // Declared before the cameras built on them, here and for KF and BN below, so that the models
    // are destroyed last. The unique_ptr keeps a model at its address when the vector grows.
    std::vector<std::unique_ptr<qvsim::CSimCamera>> models;
    std::vector<std::unique_ptr<qvsim::CSimNetworkCamera>> cameras;
    for (int i = 0; i < pCount; ++i) {
        const int host = kFirstHost + i;
        models.push_back(std::make_unique<qvsim::CSimCamera>());
        // Serial and MAC part both come from the host number, so they differ between cameras: host
        // 2 has serial 1002.
        qvsim::MakePCamera(*models.back(),
                           {.serial = 1000u + static_cast<uint32_t>(host), .macLow = static_cast<uint32_t>(host)});
        qvsim::MakeRoadCamera(*models.back());
        cameras.push_back(
            std::make_unique<qvsim::CSimNetworkCamera>(*models.back(), kNetwork + host, kNetMask, SocketHere));
        if (!cameras.back()->Start()) {
            fprintf(stderr, "%s: no camera at %s (not in the camera namespace?)\n", argv[0],
                    cameras.back()->AddressText().c_str());
            return 1;
        }
        printf("camera at %s, serial %u\n", cameras.back()->AddressText().c_str(), 1000u + host);
    }
    std::vector<std::unique_ptr<qvsim::CSimKFModel>> kfModels;
    std::vector<std::unique_ptr<qvsim::CSimKFCamera>> kfCameras;
    for (int i = 0; i < kfCount; ++i) {
        // Continues after the P cameras: with two of those, the first KF camera is host 4 with
        // serial 2004.
        const int host = kFirstHost + pCount + i;
        qvsim::KFIdentity identity;
        identity.serial = 2000u + static_cast<uint32_t>(host);
        identity.name = "KF camera " + std::to_string(host);
        kfModels.push_back(std::make_unique<qvsim::CSimKFModel>(identity));
        // lastFrame is the number of the last frame, not a count: 9 for ten frames. It has to
        // agree with the frames filled in next.
        kfModels.back()->Change([](qvsim::KFValues& values) { values.lastFrame = kRecordedFrames - 1; });
        kfModels.back()->Frames().FillRecorded(0, kRecordedFrames, kKFFrameWidth, kKFFrameHeight, kKFComponents);
        kfModels.back()->Frames().SetLive(
            qvsim::MakeKFFrame(kKFFrameWidth, kKFFrameHeight, kKFComponents, static_cast<uint32_t>(host)));
        kfCameras.push_back(
            std::make_unique<qvsim::CSimKFCamera>(*kfModels.back(), kNetwork + host, kNetMask, SocketHere));
        if (!kfCameras.back()->Start()) {
            fprintf(stderr, "%s: no KF camera at %s (not in the camera namespace?)\n", argv[0],
                    kfCameras.back()->AddressText().c_str());
            return 1;
        }
        printf("KF camera at %s, serial %u\n", kfCameras.back()->AddressText().c_str(), identity.serial);
    }
    std::vector<std::unique_ptr<qvsim::CSimBNModel>> bnModels;
    std::vector<std::unique_ptr<qvsim::CSimBNCamera>> bnCameras;
    for (int i = 0; i < bnCount; ++i) {
        // Continues after both other families: two P and one KF camera put the first BN camera at
        // host 5.
        const int host = kFirstHost + pCount + kfCount + i;
        qvsim::BNIdentity identity;
        // The cast loses nothing, as the limit on the total keeps the host number at 9 or below.
        identity.busAddress = static_cast<uint8_t>(host);
        identity.name = "BN camera " + std::to_string(host);
        bnModels.push_back(std::make_unique<qvsim::CSimBNModel>(identity));
        bnModels.back()->Change([](qvsim::BNValues& values) { values.lastFrame = kRecordedFrames - 1; });
        bnModels.back()->FillFrames(0, kRecordedFrames);
        bnCameras.push_back(
            std::make_unique<qvsim::CSimBNCamera>(*bnModels.back(), kNetwork + host, kNetMask, SocketHere));
        if (!bnCameras.back()->Start()) {
            fprintf(stderr, "%s: no BN camera at %s (not in the camera namespace?)\n", argv[0],
                    bnCameras.back()->AddressText().c_str());
            return 1;
        }
        printf("BN camera at %s, bus address %d\n", bnCameras.back()->AddressText().c_str(), host);
    }
    // Output to a pipe or file is buffered in full, so without this the addresses would stay
    // unseen while the program waits.
    fflush(stdout);
    while (!g_stop) pause();
    for (auto& camera : cameras) camera->Stop();
    for (auto& camera : kfCameras) camera->Stop();
    for (auto& camera : bnCameras) camera->Stop();
    return 0;
}
