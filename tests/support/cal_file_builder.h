// Calibration files written byte by byte from a list of sections, for tests
// that need a CamCfg or CurCfg file of known content (hand-made, or crafted
// with words that contradict the data). Nothing here calls the driver: every
// byte is laid out as the file format describes it.
//
// Layout: a 16-byte file header ("ORV-CCF", a zero byte, u32 model code, u32
// colour flag), then each section: eight little-endian u32 (id, data bytes,
// buffer count, bytes per buffer, word 16, word 20, 0, 0), a 512-byte table of
// 128 u32 when asked for (CamCfg only), then the buffers one after another.
// Word 16 is the bits word of a CamCfg section and the width of a CurCfg one;
// word 20 the size count of a CamCfg section and the height of a CurCfg one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qvtest {

using Bytes = std::vector<uint8_t>;

// One section: its buffers as stored, and the words of its header. Words left
// unset follow from the buffers: data bytes = their total length, buffer count
// = their number, bytes per buffer = the longest one, size count = the buffer
// count when a table is written, else 0.
struct CalSectionSpec {
    uint32_t id = 0;
    std::vector<Bytes> buffers{};
    uint32_t bits = 0;       // CamCfg word 16
    bool sizeTable = false;  // CamCfg: a table of the buffers' lengths follows the header
    uint32_t width = 0;      // CurCfg word 16
    uint32_t height = 0;     // CurCfg word 20
    // Crafted sections: header words and table entries other than the buffers imply.
    std::optional<uint32_t> dataBytes{};
    std::optional<uint32_t> bufferCount{};
    std::optional<uint32_t> bufferBytes{};
    std::optional<uint32_t> sizeCount{};
    std::optional<std::vector<uint32_t>> tableEntries{};
};

class CalFileBuilder {
public:
    static CalFileBuilder CamCfg(uint32_t model, uint32_t color);
    static CalFileBuilder CurCfg(uint32_t model);

    CalFileBuilder& Add(CalSectionSpec section);
    // The first eight bytes of the file header instead of the magic.
    CalFileBuilder& Magic(const std::string& eightBytes);
    // Bytes after the last section (a cut or foreign tail).
    CalFileBuilder& Tail(Bytes bytes);

    Bytes FileBytes() const;
    // The bytes one section takes in the file (header, table, data).
    Bytes SectionBytes(const CalSectionSpec& section) const;
    void WriteTo(const std::string& path) const;

private:
    bool curCfg_ = false;
    uint32_t model_ = 0;
    uint32_t color_ = 0;
    std::string magic_ = std::string("ORV-CCF") + '\0';
    std::vector<CalSectionSpec> sections_;
    Bytes tail_;
};

// Little-endian encodings of values, one after the other.
Bytes LE16(std::initializer_list<uint16_t> values);
Bytes LE32(std::initializer_list<uint32_t> values);
Bytes LE16(const std::vector<uint16_t>& values);
// count bytes of a pattern that differs per seed.
Bytes Pattern(size_t count, uint32_t seed);
Bytes Concat(std::initializer_list<Bytes> parts);

// The calibration directory of the tests: $HOME, as ctest sets it.
std::string CalHome();
// The full paths of a serial's files, spelled out as the names are defined
// ("qvern_%02u_%04u_%04u.dat" above 999999, "qvern_kf_%08u.dat" otherwise;
// "qvcur_" alike).
std::string CamCfgPath(uint32_t serial);
std::string CurCfgPath(uint32_t serial);

Bytes ReadFileBytes(const std::string& path);
bool FileExists(const std::string& path);
// Names in the directory of path that begin with path's own name followed by
// ".tmp": temporaries left behind by a writer.
std::vector<std::string> TemporariesOf(const std::string& path);

// A serial number of the running test alone (above 999999), from its full
// name, so tests that run at the same time in one HOME never share a file.
uint32_t TestSerial();
// The same for a short serial (999999 or below).
uint32_t ShortTestSerial();

// Removes the files of a serial (and their temporaries) before and after.
class CalFilesOfSerial {
public:
    explicit CalFilesOfSerial(uint32_t serial);
    ~CalFilesOfSerial();
    CalFilesOfSerial(const CalFilesOfSerial&) = delete;
    CalFilesOfSerial& operator=(const CalFilesOfSerial&) = delete;

private:
    void Remove() const;
    uint32_t serial_;
};

}  // namespace qvtest
