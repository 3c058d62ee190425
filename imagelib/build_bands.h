// What the banded builds of one image handle keep between frames: the band
// threads, and per band its own image object (with its demosaic work buffer)
// and its work and output buffers.
#pragma once

#include <memory>

#include "imagelib/band_crew.h"
#include "imagelib/image_build.h"
#include "imagelib/orv_image.h"

namespace pixform {

struct BandSlot {
    std::unique_ptr<CORVImage> image;
    ByteBuffer work, out;
};

struct BuildBands {
    explicit BuildBands(BandCrew::Starter starter = &OS_ThreadCreate) : crew(starter) {}
    BandSlot slots[kMaxBands];
    BandCrew crew;  // last: its threads are joined before the slots go
};

}  // namespace pixform
