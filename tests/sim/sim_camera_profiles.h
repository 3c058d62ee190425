// Simulated cameras of a kind: the identity record and information items a
// camera of that kind reports, written into a camera model.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tests/sim/sim_camera.h"
#include "tests/support/frame_packers.h"

namespace qvsim {

// A P camera of the simulation: the identity record and the information items
// a transport reads, as a camera of that kind reports them.
struct PCameraSpec {
    uint16_t modelNumber = 18;  // model code 19
    uint16_t subModel = 0;
    uint32_t serial = 12345;
    uint16_t firmware = 150;
    uint16_t hwVersion = 0x0120;
    uint16_t hwRevision = 2;
    uint32_t macLow = 0x2B3C4D5E, macHigh = 0x001A;
    uint16_t clock10kHz = 9000;
    bool newGen = false;
    bool colour = true;
};

inline void MakePCamera(CSimCamera& camera, const PCameraSpec& spec = {}) {
    auto& r = camera.vendorInfo;
    PutLE32(r, 8, spec.serial);
    r[12] = spec.colour ? 1 : 0;
    PutLE16(r, 18, spec.hwRevision);
    PutLE16(r, 20, spec.modelNumber);
    PutLE16(r, 184, spec.clock10kHz);
    PutLE16(r, 196, 20);  // 2 us
    PutLE16(r, 212, spec.firmware);
    PutLE16(r, 214, spec.hwVersion);
    PutLE32(r, 216, spec.macLow);
    PutLE32(r, 220, spec.macHigh);
    PutLE16(r, 408, spec.subModel);
    camera.infoItems[15] = {spec.newGen ? 0x8000u : 0u, 0};
    camera.infoItems[51] = {0xC6120002, 0xFFFFFF00};
}

// A J camera of the simulation: a P camera's identity record and items with
// the J model numbers, and the command port the J transport finds it at. The
// default is an old-generation monochrome J5 (model code 11).
struct JCameraSpec {
    uint16_t modelNumber = 10;  // model code 11
    uint16_t subModel = 0;
    uint32_t serial = 11011;
    uint16_t firmware = 150;
    uint16_t hwVersion = 0x0120;
    uint32_t macLow = 0x2B3C4D11, macHigh = 0x001A;
    uint16_t clock10kHz = 9000;
    bool colour = false;
    bool newGen = false;
    uint16_t commandPort = 1028;
};

inline void MakeJCamera(CSimCamera& camera, const JCameraSpec& spec = {}) {
    MakePCamera(camera, {.modelNumber = spec.modelNumber,
                         .subModel = spec.subModel,
                         .serial = spec.serial,
                         .firmware = spec.firmware,
                         .hwVersion = spec.hwVersion,
                         .macLow = spec.macLow,
                         .macHigh = spec.macHigh,
                         .clock10kHz = spec.clock10kHz,
                         .newGen = spec.newGen});
    camera.vendorInfo[12] = spec.colour ? 1 : 0;
    camera.infoItems[52] = {spec.commandPort, 0};
}

// A new-generation camera of the Z group on the P transport whose firmware
// names a product that keeps its calibration in the camera, so that it sends
// the sensor's own rows and dark columns, and processes nothing itself (bit 31
// of its pipeline word stays clear). The default is a monochrome Z10 (model
// code 30) below the firmware that levels rows in the camera.
struct ZCameraSpec {
    uint16_t modelNumber = 29;  // model code 30
    uint16_t subModel = 0;
    uint32_t serial = 30030;
    uint16_t firmware = 150;
    uint32_t macLow = 0x2B3C4D30, macHigh = 0x001A;
    bool colour = false;
};

inline void MakeOwnCalibrationZCamera(CSimCamera& camera, const ZCameraSpec& spec = {}) {
    MakePCamera(camera, {.modelNumber = spec.modelNumber,
                         .subModel = spec.subModel,
                         .serial = spec.serial,
                         .firmware = spec.firmware,
                         .macLow = spec.macLow,
                         .macHigh = spec.macHigh,
                         .newGen = true});
    camera.vendorInfo[12] = spec.colour ? 1 : 0;
    PutLE32(camera.fwInfo, 0, 1);           // a block is present
    PutLE32(camera.fwInfo, 4, 0x45313000);  // product letters "E10"
}

// A TR-mini camera of the simulation (model codes 37 and 41-45) on the P
// transport. The driver switches its pipeline on at open, so the frames it
// asks for are finished images of the requested format, which the test lays
// with LayTrMiniFrame. The default is a grey TR7M (model code 37) whose
// firmware leads every frame with the 128-byte block (from 197 on) and whose
// hardware sends no rows above the image (above 219). Like every camera of
// the Z group it is of the new generation, so the host hints at each image's
// size and the camera sends that many bytes.
inline constexpr PCameraSpec kTrMiniSpec = {
    .modelNumber = 36, .serial = 37037, .firmware = 200, .hwVersion = 220, .macLow = 0x2B3C4D37, .newGen = true};

inline constexpr size_t kTrMiniLeadingBlockBytes = 128;
// The frame header is the transfer's bytes 64 to 191: the leading block's last
// 64 bytes and the first 64 bytes of the samples behind it.
inline constexpr size_t kTrMiniHeaderStart = 64;
inline constexpr uint32_t kTrmhProductCode = 0x54524D48;  // "TRMH", first letter highest

// `trmh`: the firmware names the TRMH product (model code 43).
inline void MakeTrMiniCamera(CSimCamera& camera, const PCameraSpec& spec = kTrMiniSpec, bool colour = false,
                             bool trmh = false) {
    MakePCamera(camera, spec);
    camera.vendorInfo[12] = colour ? 1 : 0;
    if (trmh) {
        PutLE32(camera.fwInfo, 0, 1);  // a block is present
        PutLE32(camera.fwInfo, 4, kTrmhProductCode);
    }
}

// Lays a TR-mini frame into the recording memory at a byte address: the
// 128-byte leading block, then the samples, `bits` bits each (8: one byte a
// sample; 10 and 12 packed least significant bit first).
inline void LayTrMiniFrame(CSimCamera& camera, uint64_t address, std::span<const uint8_t> leadingBlock,
                           std::span<const uint16_t> samples, int bits) {
    std::vector<uint8_t> bytes(leadingBlock.begin(), leadingBlock.end());
    bytes.resize(kTrMiniLeadingBlockBytes, 0);
    const std::vector<uint8_t> packed = qvtest::PackSamples(samples, bits);
    bytes.insert(bytes.end(), packed.begin(), packed.end());
    camera.PutMemory(CSimCamera::kImageMemory, address, bytes);
}

// A new-generation P or J camera that keeps no calibration of its own: the
// driver switches its pipeline on at open, so it sends finished MONO8 and
// BGR24 images, and packed samples for the deeper formats, which the test
// lays with LayProcessedFrame (or sets as the camera's live image). The
// default is a grey P3 (model code 18, sub-model 0).
inline void MakeNewGenCamera(CSimCamera& camera, PCameraSpec spec = {.modelNumber = 17, .serial = 18018},
                             bool colour = false) {
    spec.newGen = true;
    MakePCamera(camera, spec);
    camera.vendorInfo[12] = colour ? 1 : 0;
}

// A finished image as a new-generation camera sends it: `rows` rows of
// `rowBytes` bytes each (the picture with the columns the camera frames it
// with).
struct ProcessedFrame {
    std::vector<uint8_t> bytes;
    uint32_t rowBytes = 0, rows = 0;
};

// Lays a finished image into the recording memory at a byte address, as is.
inline void LayProcessedFrame(CSimCamera& camera, uint64_t address, const ProcessedFrame& frame) {
    camera.PutMemory(CSimCamera::kImageMemory, address, frame.bytes);
}

// Writes the camera's header over the first `headerBytes` bytes of rows 0 to
// headerRows - 1 of a finished image: bytes of its own (0xA0 + row), which a
// read-out that repairs those rows never lets through.
inline void StampHeaderRows(ProcessedFrame& frame, uint32_t headerRows, uint32_t headerBytes) {
    for (uint32_t r = 0; r < headerRows && r < frame.rows; ++r)
        for (uint32_t i = 0; i < headerBytes && i < frame.rowBytes; ++i)
            frame.bytes[size_t{r} * frame.rowBytes + i] = static_cast<uint8_t>(0xA0 + r);
}

// Lays a frame into the camera's recording memory at a byte address as the
// camera sends packed samples: `bits` bits each, least significant first.
inline void LayPackedFrame(CSimCamera& camera, uint64_t address, std::span<const uint16_t> samples, int bits) {
    const std::vector<uint8_t> bytes = qvtest::PackSamples(samples, bits);
    camera.PutMemory(CSimCamera::kImageMemory, address, bytes);
}

// The bytes an old-generation P camera sends for a frame's data: above the
// first firmware of packets they go `payload` bytes to each packet of 1280
// (the packet's tail left zero: the column checksums of a camera that sends
// them take its place), up to it (payload 0) back to back; either way zeros up
// to a whole packet.
inline std::vector<uint8_t> PPackets(std::span<const uint8_t> data, uint32_t payload) {
    constexpr uint32_t kPacket = 1280;
    const uint32_t carried = payload != 0 ? payload : kPacket;
    const size_t packets = (data.size() + carried - 1) / carried;
    std::vector<uint8_t> bytes(packets * kPacket, 0);
    for (size_t i = 0; i < packets; ++i) {
        const size_t from = i * carried, n = std::min<size_t>(carried, data.size() - from);
        std::copy_n(data.begin() + static_cast<ptrdiff_t>(from), n,
                    bytes.begin() + static_cast<ptrdiff_t>(i * kPacket));
    }
    return bytes;
}
// Lays them into the camera's recording memory at a byte address.
inline void LayPFrame(CSimCamera& camera, uint64_t address, std::span<const uint8_t> data, uint32_t payload) {
    camera.PutMemory(CSimCamera::kImageMemory, address, PPackets(data, payload));
}

// Where a P camera before the new generation keeps the frames it records: frame
// j at j x unitsApart units of 1280 bytes, as its address list reports them.
inline constexpr uint64_t kPAddressUnit = 1280;
inline void LayRecordedFrames(CSimCamera& camera, uint32_t frames, uint32_t unitsApart) {
    camera.frameAddresses.resize(frames);
    for (uint32_t j = 0; j < frames; ++j) camera.frameAddresses[j] = j * unitsApart;
}

// The P4 of the sample's main road (scripts/demo.sh --camera and its test): its
// recorded frames 2051 units apart (an odd count, so that no two frames hold
// the same stretch of the pattern), each sent whole as an old-generation P4
// sends the window the driver gives it at open (1024 x 1024 behind 40 dark
// columns, below the 8 dark rows of its firmware): 1064 x 1032 samples of 10
// bits are 1372560 bytes, carried 1240 to a packet of 1280 in 1107 packets.
struct RoadCamera {
    static constexpr uint32_t kListedFrames = 256;
    static constexpr uint32_t kUnitsApart = 2051;
    static constexpr uint32_t kFrameBytes = 1107 * 1280;
    // Where frame j of its recording starts in its memory.
    static constexpr uint64_t FrameAddress(uint32_t j) { return uint64_t{j} * kUnitsApart * kPAddressUnit; }
};
inline void MakeRoadCamera(CSimCamera& camera) {
    LayRecordedFrames(camera, RoadCamera::kListedFrames, RoadCamera::kUnitsApart);
    camera.imageBytes = RoadCamera::kFrameBytes;
}

}  // namespace qvsim
