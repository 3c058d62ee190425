/*
 * Writes and reads the two small text files that describe a recording. The writers split the given
 * path into folder and name, then print tagged lines through PutElement into a fixed-name file in
 * that folder. The readers go the other way: LineReader steps through the lines, looks for a tag
 * and takes its value through ExtractXMLString. They demand the opening tag on the first line, so
 * the writers print it first. Both sides use the same tag constants, so changing one changes the
 * file format. No state outlives a call.
 */
#include "camera/recording/raw_description.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "platform/os_strings.h"

namespace {

// The tags of the two files.
constexpr char kRawFileTag[] = "<RawFile>";
constexpr char kRawFileEnd[] = "</RawFile>";
constexpr char kSignatureTag[] = "<Signature>";
constexpr char kSignatureEnd[] = "</Signature>";
constexpr char kImgFileTag[] = "<ImgFileName>";
constexpr char kImgFileEnd[] = "</ImgFileName>";
constexpr char kCalFileTag[] = "<CalFileName>";
constexpr char kCalFileEnd[] = "</CalFileName>";
constexpr char kHeaderOffsetTag[] = "<HeaderOffset>";
constexpr char kHeaderOffsetEnd[] = "</HeaderOffset>";
constexpr char kFrameSizeTag[] = "<FrameSize>";
constexpr char kFrameSizeEnd[] = "</FrameSize>";
constexpr char kFrameCountTag[] = "<FrameCount>";
constexpr char kFrameCountEnd[] = "</FrameCount>";
constexpr char kFramesPerSegmentTag[] = "<FramesPerSegment>";
constexpr char kFramesPerSegmentEnd[] = "</FramesPerSegment>";
constexpr char kPixelDepthTag[] = "<PixelDepth>";
constexpr char kPixelDepthEnd[] = "</PixelDepth>";
constexpr char kPreTriggerTag[] = "<PreTrigger>";
constexpr char kPreTriggerEnd[] = "</PreTrigger>";
constexpr char kLutTag[] = "<RawLookupTable>";
constexpr char kLutEnd[] = "</RawLookupTable>";
constexpr char kLutSizeTag[] = "<LUTSize>";
constexpr char kLutSizeEnd[] = "</LUTSize>";
constexpr char kLutItemTag[] = "<LUTItem>";
constexpr char kLutItemEnd[] = "</LUTItem>";

constexpr char kSegmentedImageFormat[] = "%s.00.raw";
constexpr char kImageFormat[] = "%s.raw";
constexpr char kCalibrationFormat[] = "%s.cal";
constexpr uint32_t kLutEntryMask = 0xFFFF;

// unique_ptr skips its deleter for a null pointer, so a failed fopen never reaches fclose.
struct FileCloser {
    void operator()(FILE* file) const { fclose(file); }
};
using File = std::unique_ptr<FILE, FileCloser>;

// A path split at its last separator, '/' or '\'. Recordings are written on
// this system, where both may occur in a path: the last one of either kind
// names the folder, so the description lands beside the files it describes.
struct SplitPath {
    char folder[kRawPathBytes];  // up to and including the separator
    // Points into copy, so a SplitPath must be filled in place and passed by reference; a copied
    // one would still point into the original.
    const char* base;            // the rest, inside folder's copy of the path
    char copy[kRawPathBytes];
};

// False for a path without a separator or one that does not fit.
bool Split(const char* path, SplitPath& out) {
    if (path == nullptr || strcpy_s(out.copy, sizeof out.copy, path) != 0) return false;
    const char* slash = strrchr(out.copy, '/');
    const char* backslash = strrchr(out.copy, '\\');
    // The later separator wins: "/rec\run1" has '/' at 0 and '\' at 4, giving folder "/rec\" and
    // base "run1". Without a '/', backslash is taken even when null, which the next check catches.
    const char* separator = slash == nullptr || (backslash != nullptr && backslash > slash) ? backslash : slash;
    if (separator == nullptr) return false;
    // The separator counts as part of the folder, so a file name can be appended directly. The
    // copy fitted with its terminator, so the folder and its own terminator fit too.
    const size_t folderLength = static_cast<size_t>(separator - out.copy) + 1;
    memcpy(out.folder, out.copy, folderLength);
    out.folder[folderLength] = '\0';
    out.base = separator + 1;
    return true;
}

// Writes format with its text into out; false when it does not fit.
template <typename... Args>
bool Format(char* out, size_t size, const char* format, Args... args) {
    const int written = snprintf(out, size, format, args...);
    // snprintf returns the length the whole text needs, without the terminator, so a result equal
    // to size already means a cut: "run1.raw" returns 8 and needs 9 bytes.
    return written >= 0 && static_cast<size_t>(written) < size;
}

File OpenIn(const char* folder, const char* name, const char* mode) {
    char path[kRawPathBytes];
    if (!Format(path, sizeof path, "%s%s", folder, name)) return nullptr;
    return File(fopen(path, mode));
}

// The numbers of both files are written as signed 32-bit decimals.
void PutElement(FILE* file, const char* tag, uint32_t value, const char* end) {
    // Values from 0x80000000 up come out negative: kRawNoPreTrigger is written as -1, and Number()
    // turns that back into 0xFFFFFFFF.
    fprintf(file, "  %s%d%s\n", tag, static_cast<int32_t>(value), end);
}
void PutElement(FILE* file, const char* tag, const char* value, const char* end) {
    fprintf(file, "  %s%s%s\n", tag, value, end);
}

// The lines of a description file, each at most kXmlLineBytes - 1 characters.
class LineReader {
public:
    explicit LineReader(const char* path) : m_file(path ? fopen(path, "r") : nullptr) {}
    bool IsOpen() const { return m_file != nullptr; }
    // Needs an open file, so callers check IsOpen() first. False at the end of the file or on a
    // read error.
    bool Next() { return fgets(m_line, sizeof m_line, m_file.get()) != nullptr; }
    // Finds the tag anywhere in the line, so indentation does not matter. The brackets are part of
    // the tag, which keeps "<RawFile>" from matching "</RawFile>".
    bool Has(const char* tag) const { return strstr(m_line, tag) != nullptr; }
    // The element's value, as text and as a number (0 when it does not parse,
    // negative values in two's complement).
    const char* Value() {
        ExtractXMLString(m_line, m_value, sizeof m_value);
        return m_value;
    }
    // Parsing in 64 bits before narrowing lets "-1" and "4294967295" both give 0xFFFFFFFF.
    uint32_t Number() { return static_cast<uint32_t>(strtoll(Value(), nullptr, 10)); }

private:
    File m_file;
    char m_line[kXmlLineBytes] = {};
    char m_value[kXmlLineBytes] = {};
};

}  // namespace

// For "  <FrameSize>1024</FrameSize>" it copies "1024</FrameSize>" and then cuts at the last '<',
// leaving "1024". Since the last '<' is the one cut, a value may itself contain '<' as long as a
// closing tag follows. Without a closing tag the line's newline stays in the value.
void ExtractXMLString(const char* line, char* text, int size) {
    if (text == nullptr || size <= 0) return;
    text[0] = '\0';
    if (line == nullptr) return;
    const char* open = strchr(line, '>');
    if (open == nullptr) return;
    strcpy_s(text, static_cast<size_t>(size), open + 1);
    if (char* close = strrchr(text, '<')) *close = '\0';
}

bool WriteRawXMLFile(const char* basePath, uint32_t headerOffset, uint32_t frameSize, uint32_t frameCount,
                     uint32_t framesPerSegment, uint32_t pixelDepth, uint32_t preTrigger) {
    SplitPath path;
    if (!Split(basePath, path)) return false;
    char image[kRawFileNameBytes], calibration[kRawFileNameBytes];
    // 1000 frames at 400 per segment name "run1.00.raw", the first segment; 400 frames at 400 fit
    // one file, "run1.raw".
    const char* imageFormat = framesPerSegment < frameCount ? kSegmentedImageFormat : kImageFormat;
    // Both names are built before the file is opened, because mode "w" empties an existing
    // description; a refused name leaves it untouched.
    if (!Format(image, sizeof image, imageFormat, path.base) ||
        !Format(calibration, sizeof calibration, kCalibrationFormat, path.base))
        return false;
    File file = OpenIn(path.folder, kRawFileXmlName, "w");
    if (!file) return false;
    FILE* out = file.get();
    fprintf(out, "%s\n", kRawFileTag);
    PutElement(out, kSignatureTag, kRawFileSignature, kSignatureEnd);
    PutElement(out, kImgFileTag, image, kImgFileEnd);
    PutElement(out, kCalFileTag, calibration, kCalFileEnd);
    PutElement(out, kHeaderOffsetTag, headerOffset, kHeaderOffsetEnd);
    PutElement(out, kFrameSizeTag, frameSize, kFrameSizeEnd);
    PutElement(out, kFrameCountTag, frameCount, kFrameCountEnd);
    PutElement(out, kFramesPerSegmentTag, framesPerSegment, kFramesPerSegmentEnd);
    PutElement(out, kPixelDepthTag, pixelDepth, kPixelDepthEnd);
    PutElement(out, kPreTriggerTag, preTrigger, kPreTriggerEnd);
    fprintf(out, "%s\n", kRawFileEnd);
    // Read before closing, since the stream is gone afterwards. fclose flushes buffered text, so a
    // full disk may show only there, and release() keeps the deleter from closing the file a
    // second time.
    const bool failed = ferror(out) != 0;
    return fclose(file.release()) == 0 && !failed;
}

void InitRawXMLFile(const char* basePath, uint32_t headerOffset, uint32_t frameSize, uint32_t frameCount,
                    uint32_t framesPerSegment, uint32_t pixelDepth, uint32_t preTrigger) {
    // The result is dropped; a caller that must know whether the file was written uses
    // WriteRawXMLFile.
    WriteRawXMLFile(basePath, headerOffset, frameSize, frameCount, framesPerSegment, pixelDepth, preTrigger);
}

void InitRawLUTXMLFile(const char* path, const uint16_t* table, int count) {
    SplitPath split;
    // A null table is accepted with a count of 0, which writes a table without items.
    if (!Split(path, split) || (table == nullptr && count > 0)) return;
    const File file = OpenIn(split.folder, kRawLutXmlName, "w");
    if (!file) return;
    FILE* out = file.get();
    fprintf(out, "%s\n", kLutTag);
    PutElement(out, kLutSizeTag, static_cast<uint32_t>(count), kLutSizeEnd);
    for (int i = 0; i < count; ++i) PutElement(out, kLutItemTag, table[i], kLutItemEnd);
    fprintf(out, "%s\n", kLutEnd);
}

// A name the caller's buffer cannot hold makes the reading fail: a cut name
// would name another file.
int ReadRawXMLFile(const char* path, char* imageName, char* secondImageName, char* calibrationName, int size) {
    if (imageName == nullptr || secondImageName == nullptr || calibrationName == nullptr || size <= 0) return 0;
    const auto capacity = static_cast<size_t>(size);
    LineReader lines(path);
    if (!lines.IsOpen()) return 0;
    // Cleared up front, so it stays empty when the file has no second record.
    secondImageName[0] = '\0';
    if (!lines.Next() || !lines.Has(kRawFileTag)) return 0;
    int record = 0;
    int result = 0;
    while (lines.Next()) {
        // The end of the first record only moves on to look for a second one; the end of a later
        // record stops the reading.
        if (lines.Has(kRawFileEnd)) {
            if (record != 0) break;
            continue;
        }
        // The first opening tag was consumed above as record 0, so one found here starts the next
        // record.
        if (lines.Has(kRawFileTag)) {
            ++record;
            continue;
        }
        char* target = nullptr;
        if (lines.Has(kSignatureTag)) {
            if (strcmpi(lines.Value(), kRawFileSignature) == 0) result = 1;
        } else if (lines.Has(kImgFileTag)) {
            target = record == 0 ? imageName : secondImageName;
        } else if (lines.Has(kCalFileTag) && record == 0) {
            target = calibrationName;
        }
        if (target != nullptr && strcpy_s(target, capacity, lines.Value()) != 0) return 0;
    }
    return result;
}

int ReadRawXMLFile(const char* path, uint32_t& headerOffset, uint32_t& frameSize, uint32_t& frameCount,
                   uint32_t& framesPerSegment, uint32_t& pixelDepth, uint32_t& preTrigger, int record) {
    // Set before the file is opened, so the outputs are defined on failure too, and elements
    // absent from the record keep these values.
    headerOffset = frameSize = frameCount = framesPerSegment = pixelDepth = 0;
    preTrigger = kRawNoPreTrigger;
    LineReader lines(path);
    if (!lines.IsOpen()) return 0;
    if (!lines.Next() || !lines.Has(kRawFileTag)) return 0;
    struct Field {
        // The references bind to the caller's outputs, so storing into a field's value fills them
        // directly.
        const char* tag;
        uint32_t& value;
    };
    const Field fields[] = {{kHeaderOffsetTag, headerOffset}, {kFrameSizeTag, frameSize},
                            {kFrameCountTag, frameCount},     {kFramesPerSegmentTag, framesPerSegment},
                            {kPixelDepthTag, pixelDepth},     {kPreTriggerTag, preTrigger}};
    int closed = 0;
    while (lines.Next()) {
        // closed counts the end tags passed and so is the index of the current record. For record
        // 1, the first end tag raises it to 1, the following lines are read, and the next end tag
        // stops. A record the file does not hold leaves the defaults and still returns 1.
        if (lines.Has(kRawFileEnd)) {
            if (closed == record) break;
            ++closed;
            continue;
        }
        if (closed != record) continue;
        for (const Field& field : fields)
            if (lines.Has(field.tag)) {
                field.value = lines.Number();
                break;
            }
    }
    return 1;
}

int ReadRawLUTXMLFile(const char* path, uint16_t* table, int count) {
    if (table == nullptr && count > 0) return 0;
    LineReader lines(path);
    if (!lines.IsOpen()) return 0;
    // Entries the file does not supply stay zero.
    if (count > 0) memset(table, 0, static_cast<size_t>(count) * sizeof *table);
    if (!lines.Next() || !lines.Has(kLutTag)) return 0;
    int limit = count;
    int stored = 0;
    while (stored < limit && lines.Next() && !lines.Has(kLutEnd)) {
        if (lines.Has(kLutSizeTag)) {
            const auto size = static_cast<int32_t>(lines.Number());
            // The stated size can only lower the limit, never raise it past the caller's table:
            // with count 256, a size of 1024 still stores 256 entries and a size of 16 stops after
            // 16.
            if (size < limit) limit = size;
        } else if (lines.Has(kLutItemTag)) {
            table[stored++] = static_cast<uint16_t>(lines.Number() & kLutEntryMask);
        }
    }
    return 1;
}
