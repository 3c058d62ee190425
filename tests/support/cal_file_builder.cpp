/*
 * Builds binary test files in memory, and names, finds and removes them on disk. CamCfg or CurCfg
 * starts a builder and fixes which of two layouts is written; Add, Magic and Tail fill it, and
 * FileBytes joins the header, the sections in the order added and the tail. Serials can be drawn
 * from the running test's name, and CalFilesOfSerial clears the files of one serial before and
 * after use.
 */
#include "tests/support/cal_file_builder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>

namespace qvtest {

namespace {

constexpr size_t kTableEntries = 128;

// Low byte first whatever the host's byte order: 0x11223344 is written as 44 33 22 11.
void Put32(Bytes& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

std::string NameOf(const char* prefix, uint32_t serial) {
    char name[64];
    // Serials of seven digits or more are split two, four and four: 1234567890 gives 12_3456_7890.
    // Smaller ones are padded to eight digits: 42 gives kf_00000042.
    if (serial > 999999)
        snprintf(name, sizeof name, "%s_%02u_%04u_%04u.dat", prefix, serial / 100000000, (serial / 10000) % 10000,
                 serial % 10000);
    else
        snprintf(name, sizeof name, "%s_kf_%08u.dat", prefix, serial);
    return name;
}

// Hashing suite and test name gives a test the same serial on every run and, barring collisions, a
// different one from other tests.
uint32_t NameHash() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = info ? std::string(info->test_suite_name()) + "." + info->name() : "no test";
    uint32_t hash = 2166136261u;  // FNV-1a
    for (unsigned char c : name) hash = (hash ^ c) * 16777619u;
    return hash;
}

}  // namespace

CalFileBuilder CalFileBuilder::CamCfg(uint32_t model, uint32_t color) {
    CalFileBuilder builder;
    builder.model_ = model;
    builder.color_ = color;
    return builder;
}

CalFileBuilder CalFileBuilder::CurCfg(uint32_t model) {
    CalFileBuilder builder;
    builder.curCfg_ = true;
    builder.model_ = model;
    return builder;
}

CalFileBuilder& CalFileBuilder::Add(CalSectionSpec section) {
    sections_.push_back(std::move(section));
    return *this;
}

CalFileBuilder& CalFileBuilder::Magic(const std::string& eightBytes) {
    magic_ = eightBytes;
    // Cuts a longer text or pads a shorter one with zero bytes, which keeps the model word behind
    // it at offset 8.
    magic_.resize(8, '\0');
    return *this;
}

CalFileBuilder& CalFileBuilder::Tail(Bytes bytes) {
    tail_ = std::move(bytes);
    return *this;
}

Bytes CalFileBuilder::SectionBytes(const CalSectionSpec& s) const {
    uint32_t total = 0, longest = 0;
    for (const Bytes& b : s.buffers) {
        total += static_cast<uint32_t>(b.size());
        longest = std::max(longest, static_cast<uint32_t>(b.size()));
    }
    const auto count = static_cast<uint32_t>(s.buffers.size());
    const bool table = !curCfg_ && s.sizeTable;
    Bytes out;
    // Eight 32-bit words head a section. Sizes come from the buffers unless the spec overrides
    // them, which lets a test write a header that contradicts its data. Buffers of 4 and 6 bytes
    // give a total of 10, a count of 2 and a longest of 6.
    Put32(out, s.id);
    Put32(out, s.dataBytes.value_or(total));
    Put32(out, s.bufferCount.value_or(count));
    Put32(out, s.bufferBytes.value_or(longest));
    Put32(out, curCfg_ ? s.width : s.bits);
    Put32(out, curCfg_ ? s.height : s.sizeCount.value_or(table ? count : 0));
    Put32(out, 0);
    Put32(out, 0);
    if (table) {
        // The table takes 128 entries, or 512 bytes, however many buffers there are: unused
        // entries stay zero and surplus ones are dropped.
        std::vector<uint32_t> entries(kTableEntries, 0);
        if (s.tableEntries) {
            std::copy_n(s.tableEntries->begin(), std::min(s.tableEntries->size(), kTableEntries), entries.begin());
        } else {
            for (size_t k = 0; k < s.buffers.size() && k < kTableEntries; ++k)
                entries[k] = static_cast<uint32_t>(s.buffers[k].size());
        }
        for (uint32_t e : entries) Put32(out, e);
    }
    for (const Bytes& b : s.buffers) out.insert(out.end(), b.begin(), b.end());
    return out;
}

Bytes CalFileBuilder::FileBytes() const {
    Bytes out(magic_.begin(), magic_.end());
    Put32(out, model_);
    // CurCfg still writes this word, as 0, so sections start at the same offset in both layouts.
    Put32(out, curCfg_ ? 0 : color_);
    for (const CalSectionSpec& s : sections_) {
        const Bytes section = SectionBytes(s);
        out.insert(out.end(), section.begin(), section.end());
    }
    out.insert(out.end(), tail_.begin(), tail_.end());
    return out;
}

void CalFileBuilder::WriteTo(const std::string& path) const {
    const Bytes bytes = FileBytes();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing first flushes the buffer, so a failed write shows in the stream state. ASSERT_TRUE
    // returns from this function only; the calling test runs on.
    file.close();
    ASSERT_TRUE(file) << "cannot write " << path;
}

Bytes LE16(std::initializer_list<uint16_t> values) { return LE16(std::vector<uint16_t>(values)); }

Bytes LE16(const std::vector<uint16_t>& values) {
    Bytes out;
    for (uint16_t v : values) {
        out.push_back(static_cast<uint8_t>(v));
        out.push_back(static_cast<uint8_t>(v >> 8));
    }
    return out;
}

Bytes LE32(std::initializer_list<uint32_t> values) {
    Bytes out;
    for (uint32_t v : values) Put32(out, v);
    return out;
}

Bytes Pattern(size_t count, uint32_t seed) {
    Bytes out(count);
    uint32_t state = seed * 2654435761u + 1;
    for (uint8_t& b : out) {
        state = state * 1103515245u + 12345u;
        // The same seed repeats the same bytes, and a larger count only extends them. Bits 16 to
        // 23 are used because the low bits of such a generator repeat after short periods.
        b = static_cast<uint8_t>(state >> 16);
    }
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::string CalHome() {
    const char* home = getenv("HOME");
    return home ? home : "/home";
}

std::string CamCfgPath(uint32_t serial) { return CalHome() + "/" + NameOf("qvern", serial); }
std::string CurCfgPath(uint32_t serial) { return CalHome() + "/" + NameOf("qvcur", serial); }

Bytes ReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened gives no bytes, just like an empty one; FileExists tells them
    // apart.
    return {std::istreambuf_iterator<char>(in), {}};
}

bool FileExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(path, error);
}

std::vector<std::string> TemporariesOf(const std::string& path) {
    const std::filesystem::path target(path);
    const std::string prefix = target.filename().string() + ".tmp";
    std::vector<std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(target.parent_path(), error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) found.push_back(name);
    }
    return found;
}

// The two ranges match the two forms of NameOf: this one starts at 1000000 and gives the split
// form, while ShortTestSerial stays within 1 to 999999 and gives the kf form.
uint32_t TestSerial() { return 1000000u + NameHash() % (0xFFFFFFFFu - 1000000u); }
uint32_t ShortTestSerial() { return 1u + NameHash() % 999999u; }

CalFilesOfSerial::CalFilesOfSerial(uint32_t serial) : serial_(serial) {
    std::error_code error;
    std::filesystem::create_directories(CalHome(), error);
    // Files left by an aborted run can carry the same serial, so they are removed before use as
    // well as after it.
    Remove();
}

CalFilesOfSerial::~CalFilesOfSerial() { Remove(); }

void CalFilesOfSerial::Remove() const {
    for (const std::string& path : {CamCfgPath(serial_), CurCfgPath(serial_)}) {
        std::error_code error;
        std::filesystem::remove(path, error);
        for (const std::string& name : TemporariesOf(path)) std::filesystem::remove(CalHome() + "/" + name, error);
    }
}

}  // namespace qvtest
