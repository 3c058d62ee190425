// Files for the converters: written byte by byte with the calibration file
// builder into a temporary folder of the test's own, and their output read
// back section by section as the container lays them out (a 16-byte header,
// then eight little-endian words a section, a 512-byte size table where word
// 20 says so, the data).
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/cal_file_builder.h"
#include "tests/support/temp_dir.h"

namespace convtest {

using qvtest::Bytes;
using qvtest::CalFileBuilder;
using qvtest::CalSectionSpec;
using qvtest::LE16;
using qvtest::LE32;

struct ParsedSection {
    std::array<uint32_t, 8> words{};
    std::vector<uint32_t> table;  // empty without one
    Bytes data;

    uint32_t Id() const { return words[0]; }
    // Buffer k: from the table, or k x bytes per buffer.
    Bytes Buffer(uint32_t k) const {
        size_t at = 0, length = words[3];
        if (!table.empty()) {
            for (uint32_t j = 0; j < k; ++j) at += table[j];
            length = table[k];
        } else {
            at = size_t{k} * words[3];
        }
        return Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + length));
    }
};

struct ParsedFile {
    Bytes header;
    Bytes gap;
    std::vector<ParsedSection> sections;
    bool whole = false;  // the sections reach exactly to the end

    std::vector<uint32_t> Ids() const {
        std::vector<uint32_t> ids;
        for (const auto& s : sections) ids.push_back(s.Id());
        return ids;
    }
    const ParsedSection* Find(uint32_t id) const {
        for (const auto& s : sections)
            if (s.Id() == id) return &s;
        return nullptr;
    }
};

inline uint32_t Word(const Bytes& b, size_t at) {
    return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

// gapBytes: bytes between the header and the first section. tables: word 20
// counts a size table (a CurCfg section has none).
inline ParsedFile Parse(const Bytes& file, size_t gapBytes = 0, bool tables = true) {
    ParsedFile parsed;
    if (file.size() < 16 + gapBytes) return parsed;
    parsed.header.assign(file.begin(), file.begin() + 16);
    parsed.gap.assign(file.begin() + 16, file.begin() + 16 + static_cast<long>(gapBytes));
    size_t at = 16 + gapBytes;
    while (at + 32 <= file.size()) {
        ParsedSection s;
        for (size_t w = 0; w < 8; ++w) s.words[w] = Word(file, at + 4 * w);
        at += 32;
        if (tables && s.words[5] != 0) {
            if (at + 512 > file.size()) return parsed;
            for (size_t k = 0; k < 128; ++k) s.table.push_back(Word(file, at + 4 * k));
            at += 512;
        }
        if (at + s.words[1] > file.size()) return parsed;
        s.data.assign(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + s.words[1]));
        at += s.words[1];
        parsed.sections.push_back(std::move(s));
    }
    parsed.whole = at == file.size();
    return parsed;
}

// The eight words of a section header.
inline std::array<uint32_t, 8> Words(uint32_t id, uint32_t dataBytes, uint32_t count, uint32_t bytes, uint32_t bits,
                                     uint32_t word20 = 0) {
    return {id, dataBytes, count, bytes, bits, word20, 0, 0};
}

class ConverterTest : public ::testing::Test {
protected:
    qvtest::TempDir dir;
    const std::string in = dir.Path("in.dat");
    const std::string out = dir.Path("out.dat");
    const std::string back = dir.Path("back.dat");

    static Bytes Read(const std::string& path) { return qvtest::ReadFileBytes(path); }
    static bool Exists(const std::string& path) { return qvtest::FileExists(path); }
    // Nothing but the files the test made is left in the folder.
    std::vector<std::string> Leftovers() const {
        std::vector<std::string> names;
        for (const std::string& name : {std::string("out.dat"), std::string("back.dat")})
            for (const std::string& t : qvtest::TemporariesOf(dir.Path(name))) names.push_back(t);
        return names;
    }
};

// 16-bit samples of a buffer.
inline std::vector<uint16_t> Samples16(const Bytes& b) {
    std::vector<uint16_t> v(b.size() / 2);
    for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint16_t>(b[2 * i] | b[2 * i + 1] << 8);
    return v;
}

// Fields of width bits one after another from bit 0, least significant bit
// first: what a packed stream or packed samples hold.
inline uint32_t Field(const Bytes& b, size_t bit, uint32_t width) {
    uint32_t v = 0;
    for (uint32_t i = 0; i < width; ++i) v |= uint32_t{(b[(bit + i) / 8] >> ((bit + i) % 8)) & 1u} << i;
    return v;
}
inline Bytes PackFields(const std::vector<uint32_t>& values, uint32_t width) {
    Bytes b((values.size() * width + 7) / 8, 0);
    for (size_t k = 0; k < values.size(); ++k)
        for (uint32_t i = 0; i < width; ++i)
            if ((values[k] >> i) & 1u) b[(k * width + i) / 8] |= static_cast<uint8_t>(1u << ((k * width + i) % 8));
    return b;
}
inline std::vector<uint32_t> UnpackFields(const Bytes& b, size_t count, uint32_t width) {
    std::vector<uint32_t> v;
    for (size_t k = 0; k < count; ++k) v.push_back(Field(b, k * width, width));
    return v;
}

}  // namespace convtest
