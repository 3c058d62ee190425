// A recording folder of the sample's main road checked against the road
// camera's frames (sim_camera_profiles.h): rawfile.xml names one image file and
// its frame count; the image file holds the header, then one length-prefixed
// record per frame, as a P camera before the new generation stores them (u32
// L, then L bytes); record f holds the camera's memory from frame f's address
// for the bytes the camera sends of a frame, then zeros.
#pragma once

#include <cstdint>
#include <string>

namespace qvsim {

struct RoadCheck {
    bool ok = false;
    uint32_t frames = 0;  // frames found as the camera holds them
    std::string why;      // what is wrong, when not ok
};

RoadCheck CheckRoadRecording(const std::string& folder, uint32_t expectedFrames);

}  // namespace qvsim
