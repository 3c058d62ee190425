// The JPEG reader against the system library's own encoder and decoder: whole
// files of every coding decode to exactly the library's pixels, a file cut
// short or damaged fails with the rows before the damage kept and every later
// row zero, and a frame larger than the caller's image is refused before any
// decoding. Every output buffer carries canary bytes after rows x stride.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>  // jpeglib.h names FILE
#include <cstring>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "Ravelin.h"
#include "tests/support/jpeg_files.h"

// Decodes started by anyone in this process. The definition here, exported by
// the test program, comes first in the process's symbol lookup, so libRavelin's
// calls land here too and go on to the library's own.
std::atomic<int> g_decodesStarted{0};

extern "C" [[gnu::visibility("default")]] boolean jpeg_start_decompress(j_decompress_ptr info) {
    using Start = boolean (*)(j_decompress_ptr);
    static const auto library = reinterpret_cast<Start>(dlsym(RTLD_NEXT, "jpeg_start_decompress"));
    ++g_decodesStarted;
    return library(info);
}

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
    // More rows than the image has: the rest are zero, and the image is whole.
    Destination tall(static_cast<int>(ref.RowBytes()), ref.height + 4);
    EXPECT_EQ(Read(file, file.size(), tall), 0);
    EXPECT_EQ(SoundRowsThenZeros(tall, ref), ref.height);
    EXPECT_TRUE(tall.CanaryIntact());

    // Rows further apart than the image's: each row at its place, the bytes
    // between the rows left as they were.
    constexpr uint8_t kBetween = 0x33;
    const int stride = static_cast<int>(ref.RowBytes()) + 5;
    Destination spaced(stride, ref.height, kBetween);
    EXPECT_EQ(Read(file, file.size(), spaced), 0);
    for (int y = 0; y < ref.height; ++y) {
        EXPECT_EQ(std::memcmp(spaced.Row(y), ref.pixels.data() + y * ref.RowBytes(), ref.RowBytes()), 0) << "row " << y;
        for (size_t x = ref.RowBytes(); x < static_cast<size_t>(stride); ++x)
            EXPECT_EQ(spaced.Row(y)[x], kBetween) << "row " << y << ", byte " << x;
    }
    EXPECT_TRUE(spaced.CanaryIntact());
}

// The frame size a file's header claims, changed in place (SOF0 to SOF15 but
// DHT, JPG and DAC: the size is a big-endian height, then width, at 5 and 7).
void ClaimFrameSize(std::vector<uint8_t>& file, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 <= file.size() && file[at] == 0xFF;
         at += 2 + (static_cast<size_t>(file[at + 2]) << 8 | file[at + 3])) {
        const uint8_t code = file[at + 1];
        if (code >= 0xC0 && code <= 0xCF && code != 0xC4 && code != 0xC8 && code != 0xCC) {
            file[at + 5] = static_cast<uint8_t>(height >> 8);
            file[at + 6] = static_cast<uint8_t>(height);
            file[at + 7] = static_cast<uint8_t>(width >> 8);
            file[at + 8] = static_cast<uint8_t>(width);
            return;
        }
    }
    ADD_FAILURE() << "no frame header";
}

TEST(ReadJPGFileData, AFrameLargerThanTheCallersImageIsRefusedBeforeAnyDecoding) {
    const JpegEncoding colour{.width = 40, .height = 24, .quality = 90};
    const JpegEncoding progressive{.width = 40, .height = 24, .components = 1, .quality = 90, .progressive = true};
    auto huge = qvtest::EncodeJpeg({.width = 16, .height = 16, .components = 1, .progressive = true});
    ClaimFrameSize(huge, 30000, 30000);
    struct Case {
        const char* what;
        std::vector<uint8_t> file;
        int stride, rows;
    };
    const Case cases[] = {
        {"one byte too narrow", qvtest::EncodeJpeg(colour), 40 * 3 - 1, 24},
        {"one row too short", qvtest::EncodeJpeg(colour), 40 * 3, 23},
        {"half as wide and tall", qvtest::EncodeJpeg(colour), 20 * 3, 12},
        {"progressive, one row too short", qvtest::EncodeJpeg(progressive), 40, 23},
        {"progressive, claims 30000 x 30000", huge, 8, 8},
    };
    for (const Case& c : cases) {
        Destination out(c.stride, c.rows, 0x5A);
        const int started = g_decodesStarted.load();
        EXPECT_NE(Read(c.file, c.file.size(), out), 0) << c.what;
        EXPECT_EQ(g_decodesStarted.load(), started) << c.what << ": a decode was started";
        EXPECT_TRUE(RowIsZero(out.Data(), out.Used())) << c.what;
        EXPECT_TRUE(out.CanaryIntact()) << c.what;
    }
    // The same files fit an image of their own size, and the count sees their decodes.
    for (const JpegEncoding& e : {colour, progressive}) {
        const auto file = qvtest::EncodeJpeg(e);
        const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        Destination out(static_cast<int>(ref.RowBytes()), ref.height);
        const int started = g_decodesStarted.load();
        EXPECT_EQ(Read(file, file.size(), out), 0);
        EXPECT_EQ(g_decodesStarted.load(), started + 1);
        EXPECT_EQ(SoundRowsThenZeros(out, ref), ref.height);
    }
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

// Files of every coding the reader may meet, with the cuts a table makes of
// them: after each scan header, at every step inside each scan, after each
// scan (the first, DC-only, scan of a progressive file among them) and with
// only the end-of-image marker missing. Only a file of one Huffman-coded scan
// may lack that marker: a file of several scans can end cleanly between two of
// them, and the arithmetic decoder reads past the end of its data as zeros.
struct Coding {
    const char* what;
    JpegEncoding encoding;
    size_t step;  // between the lengths tried inside a scan
};

const Coding kCodings[] = {
    {"baseline 4:2:0", {.width = 64, .height = 48, .quality = 90}, 1},
    {"progressive 4:2:0", {.width = 64, .height = 48, .quality = 90, .progressive = true}, 1},
    {"progressive grey", {.width = 40, .height = 32, .components = 1, .quality = 75, .progressive = true}, 1},
    {"arithmetic 4:2:0", {.width = 64, .height = 48, .quality = 90, .arithmetic = true}, 1},
    {"arithmetic 4:2:2 with restarts",
     {.width = 64, .height = 48, .quality = 90, .lumaV = 1, .restartMcus = 2, .arithmetic = true},
     1},
    {"progressive arithmetic", {.width = 64, .height = 48, .quality = 90, .progressive = true, .arithmetic = true}, 1},
    {"larger progressive 4:2:0", {.width = 160, .height = 120, .quality = 90, .progressive = true}, 5},
    {"larger arithmetic 4:2:0", {.width = 160, .height = 120, .quality = 90, .arithmetic = true}, 5},
};

bool OneHuffmanScan(const JpegEncoding& e) { return !e.progressive && !e.arithmetic; }

struct Cut {
    std::string what;
    size_t length;
};

std::vector<Cut> Cuts(const std::vector<uint8_t>& file, size_t step) {
    const auto scans = qvtest::Scans(file);
    std::vector<Cut> cuts;
    for (size_t n = 0; n < scans.size(); ++n) {
        const std::string scan = "scan " + std::to_string(n + 1) + " of " + std::to_string(scans.size());
        cuts.push_back({"right after the header of " + scan, scans[n].begin});
        for (size_t at = scans[n].begin + 1; at < scans[n].end; at += step)
            cuts.push_back({"inside " + scan + ", at " + std::to_string(at), at});
        if (n + 1 < scans.size()) cuts.push_back({"right after " + scan, scans[n].end});
    }
    return cuts;
}

TEST(ReadJPGFileData, WholeFilesOfEveryCodingDecode) {
    for (const Coding& c : kCodings) {
        const auto file = qvtest::EncodeJpeg(c.encoding);
        const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        ASSERT_EQ(qvtest::Scans(file).size() > 1, c.encoding.progressive) << c.what;
        Destination out(static_cast<int>(ref.RowBytes()), ref.height, 0x5A);
        EXPECT_EQ(Read(file, file.size(), out), 0) << c.what;
        EXPECT_EQ(SoundRowsThenZeros(out, ref), ref.height) << c.what;
        EXPECT_TRUE(out.CanaryIntact()) << c.what;
    }
}

TEST(ReadJPGFileData, EveryTruncationOfEveryCodingFailsWithNoRowMadeUp) {
    for (const Coding& c : kCodings) {
        const auto file = qvtest::EncodeJpeg(c.encoding);
        const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
        auto cuts = Cuts(file, c.step);
        const bool endMayBeMissing = OneHuffmanScan(c.encoding);
        cuts.push_back({"only the end-of-image marker missing", file.size() - 2});
        int failures = 0;
        for (const Cut& cut : cuts) {
            const bool whole = endMayBeMissing && cut.length == file.size() - 2;
            Destination out(static_cast<int>(ref.RowBytes()), ref.height, 0x5A);
            const int result = Read(file, cut.length, out);
            const int sound = SoundRowsThenZeros(out, ref);
            EXPECT_EQ(result == 0, whole) << c.what << ", cut " << cut.what << " of " << file.size();
            EXPECT_GE(sound, 0) << c.what << ", cut " << cut.what << ": a row after the damage is not zero";
            EXPECT_TRUE(out.CanaryIntact()) << c.what << ", cut " << cut.what;
            if ((result == 0) != whole || sound < 0) ++failures;
            if (failures > 3) break;  // a few cuts show the fault; the rest would repeat it
        }
    }
}

// A file of one scan cut late still gives the rows decoded before the cut: the
// arithmetic decoder's as much as the baseline one's.
TEST(ReadJPGFileData, AnArithmeticFileCutLateKeepsItsFirstRows) {
    const auto file = qvtest::EncodeJpeg(kCodings[3].encoding);
    const DecodedJpeg ref = qvtest::DecodeJpegReference(file);
    const qvtest::ScanSpan scan = qvtest::FindScan(file);
    for (size_t length = scan.end - (scan.end - scan.begin) / 4; length < scan.end; ++length) {
        Destination out(static_cast<int>(ref.RowBytes()), ref.height, 0x5A);
        EXPECT_NE(Read(file, length, out), 0) << "cut at " << length;
        const int sound = SoundRowsThenZeros(out, ref);
        EXPECT_GT(sound, 0) << "cut at " << length;
        EXPECT_LT(sound, ref.height) << "cut at " << length;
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
