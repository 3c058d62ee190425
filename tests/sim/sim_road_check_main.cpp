// Checks recording folders of the sample's main road against the road camera's
// frames: qv_sim_check_road FRAMES FOLDER... prints one line per folder and
// exits with 1 when any folder is not what the camera recorded.
#include <cstdio>
#include <cstdlib>

#include "tests/sim/sim_camera_profiles.h"
#include "tests/sim/sim_road_check.h"

int main(int argc, char** argv) {
    const long frames = argc >= 3 ? std::strtol(argv[1], nullptr, 10) : 0;
    if (argc < 3 || frames <= 0) {
        std::fprintf(stderr, "usage: %s FRAMES FOLDER...\n", argv[0]);
        return 2;
    }
    int failed = 0;
    for (int i = 2; i < argc; ++i) {
        const qvsim::RoadCheck check = qvsim::CheckRoadRecording(argv[i], static_cast<uint32_t>(frames));
        if (check.ok) {
            std::printf("%s: %u frames, each the camera's %u bytes from its own address\n", argv[i], check.frames,
                        qvsim::RoadCamera::kFrameBytes);
        } else {
            std::printf("%s: not what the camera recorded: %s\n", argv[i], check.why.c_str());
            failed = 1;
        }
    }
    return failed;
}
