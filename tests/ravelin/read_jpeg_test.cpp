// The JPEG reader against the system library's own encoder and decoder: whole
// files decode to exactly the library's pixels, and a file cut short or
// damaged fails with the rows before the damage kept and every later row zero.
// Every output buffer carries canary bytes after rows x stride.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Ravelin.h"
#include "tests/support/jpeg_files.h"

namespace {

using qvtest::DecodedJpeg;
using qvtest::JpegEncoding;

constexpr uint8_t kCanary = 0xEE;
constexpr size_t kCanaryBytes = 64;

// A destination of rows x stride bytes, prefilled, with canaries behind it.
struct Destination {
    Destination(int stride, int rows, uint8_t fill = kCanary)
        : stride(stride), rows(rows), bytes(static_cast<size_t>(stride) * rows + kCanaryBytes, fill) {
        std::memset(bytes.data() + Used(), kCanary, kCanaryBytes);
    }
    size_t Used() const { return static_cast<size_t>(stride) * rows; }
    uint8_t* Data() { return bytes.data(); }
    const uint8_t* Row(int y) const { return bytes.data() + static_cast<size_t>(y) * stride; }
    bool CanaryIntact() const {
        for (size_t i = Used(); i < bytes.size(); ++i)
            if (bytes[i] != kCanary) return false;
        return true;
    }
    int stride, rows;
    std::vector<uint8_t> bytes;
};

int Read(const std::vector<uint8_t>& file, size_t length, Destination& out) {
    return ReadJPGFileData(file.data(), static_cast<int>(length), out.stride, out.rows, out.Data());
}

bool RowIsZero(const uint8_t* row, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
        if (row[i] != 0) return false;
    return true;
}

// The number of leading rows equal to the library's decode when every row after
// them is zero; -1 when a later row holds anything else.
int SoundRowsThenZeros(const Destination& out, const DecodedJpeg& ref) {
    const size_t rowBytes = ref.RowBytes();
    int sound = 0;
    while (sound < out.rows && sound < ref.height &&
           std::memcmp(out.Row(sound), ref.pixels.data() + sound * rowBytes, rowBytes) == 0)
        ++sound;
    for (int y = sound; y < out.rows; ++y)
        if (!RowIsZero(out.Row(y), rowBytes)) return -1;
    return sound;
}

// The files the tests cut and damage: 4:2:0 as the J family sends, 4:2:2 with
// restarts as the KF family does, and grey.
const JpegEncoding kEncodings[] = {
    {.width = 64, .height = 48, .components = 3, .quality = 90, .lumaH = 2, .lumaV = 2, .restartMcus = 0},
    {.width = 64, .height = 48, .components = 3, .quality = 90, .lumaH = 2, .lumaV = 1, .restartMcus = 2},
    {.width = 40, .height = 32, .components = 1, .quality = 75, .lumaH = 1, .lumaV = 1, .restartMcus = 0},
};

std::string Describe(const JpegEncoding& e) {
    return std::to_string(e.components) + " components, " + std::to_string(e.lumaH) + "x" + std::to_string(e.lumaV) +
           ", restart " + std::to_string(e.restartMcus);
}

TEST(ReadJPGFileData, DecodesColourAsBgrAndGreyAsOneBytePerPixel) {
    for (const JpegEncoding& e : kEncodings) {
        const auto file = qvtest::EncodeJpeg(e);
        const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        ASSERT_EQ(ref.components, e.components);
        Destination out(static_cast<int>(ref.RowBytes()), ref.height);
        EXPECT_EQ(Read(file, file.size(), out), 0) << Describe(e);
        EXPECT_EQ(std::memcmp(out.Data(), ref.pixels.data(), ref.pixels.size()), 0) << Describe(e);
        EXPECT_TRUE(out.CanaryIntact()) << Describe(e);
    }
}

TEST(ReadJPGFileData, NeverWritesOutsideRowsTimesStride) {
    const auto file = qvtest::EncodeJpeg({.width = 40, .height = 24, .quality = 90});
    const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
    // Narrower and shorter than the image: cropped, and the canaries stay.
    Destination narrow(20 * 3, 10);
    EXPECT_EQ(Read(file, file.size(), narrow), 0);
    for (int y = 0; y < narrow.rows; ++y)
        EXPECT_EQ(std::memcmp(narrow.Row(y), ref.pixels.data() + y * ref.RowBytes(), narrow.stride), 0) << "row " << y;
    EXPECT_TRUE(narrow.CanaryIntact());

    // More rows than the image has: the rest are zero, and the image is whole.
    Destination tall(static_cast<int>(ref.RowBytes()), ref.height + 4);
    EXPECT_EQ(Read(file, file.size(), tall), 0);
    EXPECT_EQ(SoundRowsThenZeros(tall, ref), ref.height);
    EXPECT_TRUE(tall.CanaryIntact());
}

TEST(ReadJPGFileData, OnlyTheEndMarkerMayBeMissing) {
    for (const JpegEncoding& e : kEncodings) {
        const auto file = qvtest::EncodeJpeg(e);
        const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        // Without FF D9, and without its D9 alone: the scan data is complete.
        for (size_t missing : {2u, 1u}) {
            Destination out(static_cast<int>(ref.RowBytes()), ref.height);
            EXPECT_EQ(Read(file, file.size() - missing, out), 0) << Describe(e) << ", " << missing << " missing";
            EXPECT_EQ(SoundRowsThenZeros(out, ref), ref.height) << Describe(e);
        }
    }
}

TEST(ReadJPGFileData, AFileCutInsideItsScanDataFailsAtEveryLength) {
    for (const JpegEncoding& e : kEncodings) {
        const auto file = qvtest::EncodeJpeg(e);
        const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        const qvtest::ScanSpan scan = qvtest::FindScan(file);
        for (size_t length = scan.begin; length < scan.end; ++length) {
            // Prefilled with a pattern, so that a row left as it was shows too.
            Destination out(static_cast<int>(ref.RowBytes()), ref.height, 0x5A);
            const int result = Read(file, length, out);
            EXPECT_NE(result, 0) << Describe(e) << ", cut at " << length << " of " << file.size();
            const int sound = SoundRowsThenZeros(out, ref);
            EXPECT_GE(sound, 0) << Describe(e) << ", cut at " << length << ": a row after the damage is not zero";
            EXPECT_TRUE(out.CanaryIntact()) << Describe(e) << ", cut at " << length;
            // Cut in its last quarter, the file still gives its first rows.
            if (length > scan.begin + (scan.end - scan.begin) * 3 / 4) {
                EXPECT_GT(sound, 0) << Describe(e) << ", cut at " << length;
            }
            if (result == 0 || sound < 0) break;  // one length shows the fault; the rest would repeat it
        }
    }
}

// Damage the decoder detects in the scan data: each fails the file.
struct Damage {
    const char* what;
    std::vector<uint8_t> (*apply)(std::vector<uint8_t> file);
};

const Damage kDamages[] = {
    {"a restart marker with the wrong number",
     [](std::vector<uint8_t> f) {
         const auto markers = qvtest::RestartMarkers(f);
         f[markers[markers.size() / 2] + 1] ^= 0x03;
         return f;
     }},
    {"junk bytes before a restart marker",
     [](std::vector<uint8_t> f) {
         const auto markers = qvtest::RestartMarkers(f);
         const size_t at = markers[markers.size() / 2];
         f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), {0x12, 0x34, 0x56});
         return f;
     }},
    {"an end marker inside the scan data",
     [](std::vector<uint8_t> f) {
         const qvtest::ScanSpan scan = qvtest::FindScan(f);
         const size_t at = scan.begin + (scan.end - scan.begin) / 2;
         f.resize(at);
         f.insert(f.end(), {0xFF, 0xD9});
         return f;
     }},
    {"another marker inside the scan data",
     [](std::vector<uint8_t> f) {
         const qvtest::ScanSpan scan = qvtest::FindScan(f);
         const size_t at = scan.begin + (scan.end - scan.begin) / 2;
         f.insert(f.begin() + static_cast<std::ptrdiff_t>(at), {0xFF, 0xC4});
         return f;
     }},
};

TEST(ReadJPGFileData, DamagedScanDataFailsWithTheSoundRowsKept) {
    const auto file = qvtest::EncodeJpeg(kEncodings[1]);  // restart markers to damage
    const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
    ASSERT_GE(qvtest::RestartMarkers(file).size(), 4u);
    for (const Damage& d : kDamages) {
        const auto damaged = d.apply(file);
        Destination out(static_cast<int>(ref.RowBytes()), ref.height, 0x5A);
        EXPECT_NE(Read(damaged, damaged.size(), out), 0) << d.what;
        const int sound = SoundRowsThenZeros(out, ref);
        EXPECT_GE(sound, 0) << d.what;
        EXPECT_LT(sound, ref.height) << d.what;
        EXPECT_TRUE(out.CanaryIntact()) << d.what;
    }
}

TEST(ReadJPGFileData, WhatIsNoJpegFileGivesZeroRowsAndFails) {
    const auto file = qvtest::EncodeJpeg(kEncodings[0]);
    const auto cmyk = qvtest::EncodeJpeg({.width = 32, .height = 16, .components = 4});
    const std::vector<uint8_t> garbage(500, 0x5A);
    struct Case {
        const char* what;
        const std::vector<uint8_t>* file;  // null: no file at all
        size_t length;
    };
    const Case cases[] = {
        {"garbage", &garbage, garbage.size()},
        {"cut inside the header", &file, 40},
        {"four components", &cmyk, cmyk.size()},
        {"length 0", &file, 0},
        {"no file", nullptr, 100},
    };
    for (const Case& c : cases) {
        Destination out(64 * 3, 48, 0x5A);
        const uint8_t* data = c.file ? c.file->data() : nullptr;
        EXPECT_NE(ReadJPGFileData(data, static_cast<int>(c.length), out.stride, out.rows, out.Data()), 0) << c.what;
        EXPECT_TRUE(RowIsZero(out.Data(), out.Used())) << c.what;
        EXPECT_TRUE(out.CanaryIntact()) << c.what;
    }
}

TEST(ReadJPGFileData, AnUnusableDestinationIsRefusedUntouched) {
    const auto file = qvtest::EncodeJpeg(kEncodings[0]);
    uint8_t out[16];
    std::memset(out, kCanary, sizeof out);
    EXPECT_NE(ReadJPGFileData(file.data(), static_cast<int>(file.size()), 0, 1, out), 0);
    EXPECT_NE(ReadJPGFileData(file.data(), static_cast<int>(file.size()), 3, 0, out), 0);
    EXPECT_NE(ReadJPGFileData(file.data(), static_cast<int>(file.size()), 3, 1, nullptr), 0);
    for (uint8_t b : out) EXPECT_EQ(b, kCanary);
}

}  // namespace
