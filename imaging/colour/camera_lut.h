// The camera's lookup table: an application's table loaded into the camera,
// the predefined tone curve of the settings written to it, and the camera's
// table applied in software to a decoded frame. Free functions over what they
// read of the camera and the camera's side of the port; the camera object
// wraps them.
#pragma once

#include <cstdint>

#include "camera/camera_file.h"

// What the lookup-table operations read of a camera.
struct CameraLutView {
    uint32_t sensorBits = 12;    // bits per sensor sample (QVI_SENSOR_BITS)
    bool inCameraMerge = false;  // the camera merges double exposures: its table has 12 input bits
    bool rawPlayer = false;      // a recording played back (interface 4)
};

// The camera's table behind the port: read (direction 0) or write (1) count
// entries; 0 on success.
struct CameraLutPort {
    int32_t (*readWrite)(void* port, uint32_t direction, uint16_t* table, uint32_t count) = nullptr;
    void* port = nullptr;
    int32_t Transfer(uint32_t direction, uint16_t* table, uint32_t count) const {
        return readWrite(port, direction, table, count);
    }
};

// Entries of the camera's table for samples of bits bits: 2^bits, at most 4096.
constexpr uint32_t kCameraLutMaxEntries = 4096;
// Every table indexed with a 16-bit sample has an entry for each.
constexpr uint32_t kSampleCodes = 65536;

// The bits of the camera's table: the sensor's, or 12 under in-camera merge.
uint32_t CameraLutBits(const CameraLutView& cam);

// What the camera gets of an application's table (count entries): under
// in-camera merge a shorter table is widened to 4096 entries (entry i from
// the application's entry i >> 2, the last one for indices past its end) into
// wide; otherwise the table as it is. Returns the entry count to send and sets
// *send to the entries.
uint32_t CameraTableToLoad(const CameraLutView& cam, uint16_t* table, uint32_t count, uint16_t* wide, uint16_t** send);

// The predefined curve of the settings (QVP_LUT 2 and up) into table
// (kCameraLutMaxEntries entries): its entry count, or 0 when QVP_LUT is below 2.
// Output bits: the table's own on the raw-file player, else the settings'
// pixel depth (/ 3 above 16 bits, 8 for the 32-bit formats' byte channels),
// never above the table's bits.
uint32_t CameraCurveTable(const CameraLutView& cam, const _CAMERA_SETTINGS& settings, uint16_t* table);

// Applies the camera's table to an image of output codes (width x height
// samples up to 16 bits per pixel, three per pixel above; bytes at 8 and 24).
// Nothing happens when the table cannot be read.
void ApplyCameraLutToOutput(const CameraLutView& cam, const CameraLutPort& port, void* image, int width, int height,
                            int bitsPerPixel);

// Applies the camera's table to an image of raw sensor codes; 0, or the port's
// result when the table cannot be read (image untouched).
int32_t ApplyCameraLutToRaw(const CameraLutView& cam, const CameraLutPort& port, void* image, int width, int height,
                            int bitsPerPixel);
