// The CamCfg file: reading and writing its sections in their stored forms.
#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

#include "QvCalibrationFiles.h"
#include "calibration/cal_container.h"
#include "calibration/cal_exported.h"
#include "calibration/cal_file_replace.h"
#include "calibration/cal_paths.h"
#include "calibration/fixed_point.h"
#include "calibration/sample_groups.h"
#include "platform/byte_order.h"

namespace {

// Bits words of a section header.
constexpr uint32_t kBitsUnchanged = 0;
constexpr uint32_t kBitsWords = 16;  // values stored as 16-bit numbers
constexpr uint32_t kBitsBytes = 8;   // byte data of the delay sections
// Bits words that mean packed samples; only 10 and 12 have a packer.
constexpr uint32_t kPackedBitsLow = 9;
constexpr uint32_t kPackedBitsHigh = 15;
// In memory a sample takes 16 bits and a parameter a 32-bit float.
constexpr uint32_t kSampleBits = 16;
constexpr uint32_t kSampleBytes = sizeof(uint16_t);
constexpr uint32_t kFloatBytes = sizeof(float);
constexpr uint32_t kWordBytes = sizeof(uint16_t);

// memcpy for buffers that may be empty (an empty vector's data may be null).
void CopyBytes(void* to, const void* from, size_t bytes) {
    if (bytes > 0) memcpy(to, from, bytes);
}

bool IsPackedBits(uint32_t bits) { return bits >= kPackedBitsLow && bits <= kPackedBitsHigh; }

// The sections whose 16-bit samples may be packed.
bool HoldsSamples(uint32_t id) { return id == DIR_BKG || id == DIR_REF || id == DIR_BKG2 || id == DIR_REF2; }
bool HoldsUnsignedParameters(uint32_t id) { return id == DIR_PARAM || id == DIR_PARAM2; }

enum class Form { Plain, Packed, UnsignedParameters, PolynomialParameters };

struct StoredForm {
    Form form = Form::Plain;
    uint32_t bitsWord = kBitsUnchanged;
    const packed::SampleGroup* group = nullptr;  // Packed
};

// Stored bytes of a buffer of memoryBytes bytes.
uint64_t StoredBytes(const StoredForm& stored, uint64_t memoryBytes) {
    switch (stored.form) {
    case Form::Packed: return memoryBytes * stored.bitsWord / kSampleBits;
    case Form::UnsignedParameters:
    case Form::PolynomialParameters: return memoryBytes / kFloatBytes * kWordBytes;
    case Form::Plain: break;
    }
    return memoryBytes;
}

// The form a writer stores a section in; none for a packed width without a
// packer (9, 11, 13-15), which would store bytes nobody wrote.
std::optional<StoredForm> WriterForm(uint32_t id, uint32_t bits, bool withSizes) {
    if (HoldsSamples(id) && IsPackedBits(bits)) {
        const packed::SampleGroup* group = SampleGroupOf(bits);
        if (group == nullptr) return std::nullopt;
        return StoredForm{Form::Packed, bits, group};
    }
    if (HoldsUnsignedParameters(id)) return StoredForm{Form::UnsignedParameters, kBitsWords};
    if (id == DIR_POLY) return StoredForm{Form::PolynomialParameters, kBitsWords};
    return StoredForm{Form::Plain, withSizes ? bits : kBitsUnchanged};
}

// The form a reader decodes a section from; none for a packed width without an
// unpacker, which would leave the caller's buffers unwritten.
std::optional<StoredForm> ReaderForm(uint32_t requestedId, const CalSection& section) {
    if (requestedId == DIR_POLY || requestedId == DIR_PACKED_BKG_POLY)
        return StoredForm{Form::PolynomialParameters, section.dir.nBits};
    if (HoldsUnsignedParameters(section.dir.nId)) return StoredForm{Form::UnsignedParameters, section.dir.nBits};
    if (IsPackedBits(section.dir.nBits)) {
        const packed::SampleGroup* group = SampleGroupOf(section.dir.nBits);
        if (group == nullptr) return std::nullopt;
        return StoredForm{Form::Packed, section.dir.nBits, group};
    }
    return StoredForm{Form::Plain, section.dir.nBits};
}

// One buffer converted to its stored bytes.
std::vector<uint8_t> Encode(const StoredForm& stored, uint32_t index, const void* buffer, uint32_t memoryBytes,
                            uint32_t storedBytes) {
    std::vector<uint8_t> bytes(storedBytes, 0);
    switch (stored.form) {
    case Form::Plain: CopyBytes(bytes.data(), buffer, storedBytes); break;
    case Form::Packed: {
        std::vector<uint16_t> samples(memoryBytes / kSampleBytes);
        CopyBytes(samples.data(), buffer, samples.size() * kSampleBytes);
        CompressShortParamBuff(samples.data(), bytes.data(), static_cast<uint32_t>(samples.size()), stored.bitsWord);
        break;
    }
    case Form::UnsignedParameters:
    case Form::PolynomialParameters: {
        std::vector<float> values(memoryBytes / kFloatBytes);
        CopyBytes(values.data(), buffer, values.size() * kFloatBytes);
        std::vector<uint16_t> words(values.size());
        const auto count = static_cast<int32_t>(values.size());
        if (stored.form == Form::UnsignedParameters)
            CompressFloatParamBuffer(values.data(), words.data(), count);
        else
            CompressFloatPolynParamBuffer(index, values.data(), words.data(), count);
        for (size_t i = 0; i < words.size(); ++i) StoreLE16(&bytes[i * kWordBytes], words[i]);
        break;
    }
    }
    return bytes;
}

// One planned read: fileBytes at offset, decoded into items of the buffer.
struct BufferRead {
    uint64_t offset = 0;
    uint32_t fileBytes = 0;
    uint32_t items = 0;  // values or samples; Plain: bytes
};

// What a buffer of memoryBytes takes from a stored buffer of storedBytes, or
// none when the stored data is too short for it or decodes to more than the
// buffer holds.
std::optional<BufferRead> PlanRead(const StoredForm& stored, bool fromTable, uint64_t offset, uint32_t storedBytes,
                                   uint32_t memoryBytes) {
    BufferRead read{.offset = offset};
    switch (stored.form) {
    case Form::Plain: read.fileBytes = read.items = memoryBytes; break;
    case Form::Packed:
        read.items = memoryBytes / kSampleBytes;
        read.fileBytes =
            static_cast<uint32_t>(packed::PackedBytes(*stored.group, read.items, packed::LastGroup::Dropped));
        break;
    case Form::UnsignedParameters:
    case Form::PolynomialParameters:
        // A table entry says how many values are stored; otherwise the caller's
        // buffer says how many it wants.
        read.items = fromTable ? storedBytes / kWordBytes : memoryBytes / kFloatBytes;
        read.fileBytes = read.items * kWordBytes;
        if (uint64_t{read.items} * kFloatBytes > memoryBytes) return std::nullopt;
        break;
    }
    if (read.fileBytes > storedBytes) return std::nullopt;
    return read;
}

// Reads one planned buffer and decodes it into out.
bool ReadInto(const CalFileIn& file, const StoredForm& stored, const BufferRead& read, void* out) {
    if (stored.form == Form::Plain) return file.ReadAt(read.offset, out, read.fileBytes);
    std::vector<uint8_t> bytes(read.fileBytes);
    if (!file.ReadAt(read.offset, bytes.data(), bytes.size())) return false;
    if (stored.form == Form::Packed) {
        std::vector<uint16_t> samples(packed::GroupCount(*stored.group, read.items, packed::LastGroup::Dropped) *
                                      stored.group->samples);
        DecompressShortParamBuff(bytes.data(), samples.data(), read.items, stored.bitsWord);
        CopyBytes(out, samples.data(), samples.size() * kSampleBytes);
        return true;
    }
    std::vector<uint16_t> words(read.items);
    for (size_t i = 0; i < words.size(); ++i) words[i] = LoadLE16(&bytes[i * kWordBytes]);
    std::vector<float> values(read.items);
    const auto count = static_cast<int32_t>(values.size());
    if (stored.form == Form::UnsignedParameters)
        DecompressFloatParamBuffer(words.data(), values.data(), count);
    else
        DecompressFloatPolynParamBuffer(0, words.data(), values.data(), count);
    CopyBytes(out, values.data(), values.size() * kFloatBytes);
    return true;
}

// Bytes of the caller's buffer that a planned read writes.
uint64_t DecodedBytes(const StoredForm& stored, const BufferRead& read) {
    switch (stored.form) {
    case Form::Plain: return read.fileBytes;
    case Form::Packed:
        return packed::GroupCount(*stored.group, read.items, packed::LastGroup::Dropped) * stored.group->samples *
               kSampleBytes;
    case Form::UnsignedParameters:
    case Form::PolynomialParameters: return uint64_t{read.items} * kFloatBytes;
    }
    return 0;
}

// Buffers past the stored ones receive copies of the stored ones in turn, the
// bytes per buffer long, but never more than the source got from the file
// (a stored buffer may be shorter) nor more than the buffer holds.
template <class Capacity>
void RepeatStored(void* const* buffers, const std::vector<uint64_t>& decoded, uint32_t count, uint32_t bytes,
                  Capacity&& capacity) {
    const auto stored = static_cast<uint32_t>(decoded.size());
    if (stored == 0) return;
    for (uint32_t k = stored; k < count; ++k) {
        const uint32_t source = (k - stored) % stored;
        const uint64_t length = std::min({uint64_t{bytes}, decoded[source], uint64_t{capacity(k)}});
        memmove(buffers[k], buffers[source], static_cast<size_t>(length));
    }
}

// A CamCfg file is opened for reading, or none (missing, unreadable, path too long).
std::optional<std::string> CamCfgPath(uint32_t serial) { return CalFilePath(CalFileKind::CamCfg, serial); }

bool OpenCamCfg(CalFileIn& file, uint32_t serial) {
    const auto path = CamCfgPath(serial);
    return path && file.Open(*path) == CalFileIn::Opened::Yes;
}

// The header a CamCfg writer leaves: the old one while the model code and
// colour flag match, else {magic, model, colour}.
std::function<FileHeaderBytes(const std::optional<FileHeaderBytes>&)> HeaderFor(uint32_t model, uint32_t color) {
    return [model, color](const std::optional<FileHeaderBytes>& old) {
        if (old && HeaderModel(*old) == model && HeaderColor(*old) == color) return *old;
        return MakeFileHeader(model, color);
    };
}

std::function<FileHeaderBytes(const std::optional<FileHeaderBytes>&)> KeepHeader(uint32_t model, uint32_t color) {
    return
        [model, color](const std::optional<FileHeaderBytes>& old) { return old ? *old : MakeFileHeader(model, color); };
}

bool KeepAll(const CalSection&) { return true; }

bool FitsWord(uint64_t value) { return value <= std::numeric_limits<uint32_t>::max(); }

int ReadCamCfgSection(uint32_t serial, uint32_t id, void* const* buffers, uint32_t count, uint32_t bytesPerBuffer,
                      const uint32_t* sizes) {
    if (!AllPresent(buffers, count)) return 0;
    CalFileIn file;
    if (!OpenCamCfg(file, serial)) return 0;
    const auto section = FindSection(file, CalFileKind::CamCfg, [id](const CalSection& s) { return s.dir.nId == id; });
    if (!section) return 0;
    const auto stored = StoredBuffers::Locate(file, *section);
    const auto form = ReaderForm(id, *section);
    if (!stored || !form) return 0;

    // The bytes buffer k holds: its own size beside a size table, else the bytes per buffer.
    const bool fromTable = section->hasTable;
    const auto memoryBytes = [&](uint32_t k) { return fromTable && sizes != nullptr ? sizes[k] : bytesPerBuffer; };

    // Every buffer is checked before any is written.
    const uint32_t reads = std::min(stored->Count(), count);
    std::vector<BufferRead> plan;
    std::vector<uint64_t> decoded;
    for (uint32_t k = 0; k < reads; ++k) {
        const auto read = PlanRead(*form, fromTable, stored->Offset(k), stored->Length(k), memoryBytes(k));
        if (!read) return 0;
        plan.push_back(*read);
        decoded.push_back(DecodedBytes(*form, *read));
    }
    for (uint32_t k = 0; k < reads; ++k)
        if (!ReadInto(file, *form, plan[k], buffers[k])) return 0;
    RepeatStored(buffers, decoded, count, bytesPerBuffer, memoryBytes);
    return 1;
}

int WriteCamCfgSection(uint32_t serial, uint32_t model, uint32_t color, uint32_t id, void* const* buffers,
                       uint32_t count, uint32_t bytesPerBuffer, uint32_t bits, const uint32_t* sizes) {
    if (!AllPresent(buffers, count)) return 0;
    const auto form = WriterForm(id, bits, sizes != nullptr);
    if (!form) return 0;
    const bool withTable = sizes != nullptr && count > 0;
    if (withTable && count > kSizeTableEntries) return 0;

    // Each buffer's length in memory and stored: the bytes per buffer, or its
    // own size with a table.
    const uint64_t storedPerBuffer = StoredBytes(*form, bytesPerBuffer);
    std::vector<uint32_t> tableMemory, tableStored;
    uint64_t dataBytes = uint64_t{count} * storedPerBuffer;
    if (withTable) {
        dataBytes = 0;
        for (uint32_t k = 0; k < count; ++k) {
            // A buffer longer than the bytes per buffer would not read back.
            if (sizes[k] > bytesPerBuffer) return 0;
            tableMemory.push_back(sizes[k]);
            tableStored.push_back(static_cast<uint32_t>(StoredBytes(*form, sizes[k])));
            dataBytes += tableStored.back();
        }
    }
    if (!FitsWord(storedPerBuffer) || !FitsWord(dataBytes)) return 0;
    const auto memoryBytes = [&](uint32_t k) { return withTable ? tableMemory[k] : bytesPerBuffer; };
    const auto storedBytes = [&](uint32_t k) {
        return withTable ? tableStored[k] : static_cast<uint32_t>(storedPerBuffer);
    };

    _CCF_DIR dir{};
    dir.nId = id;
    dir.nDataBytes = static_cast<uint32_t>(dataBytes);
    dir.nBufCount = count;
    dir.nBufBytes = static_cast<uint32_t>(storedPerBuffer);
    dir.nBits = form->bitsWord;
    dir.nSizeCount = withTable ? count : 0;

    SectionReplacement replacement;
    replacement.kind = CalFileKind::CamCfg;
    replacement.id = id;
    replacement.header = HeaderFor(model, color);
    replacement.keepOthers = KeepAll;
    replacement.writeSection = [&](CalFileOut& out) {
        const SectionHeaderBytes header = MakeSectionHeader(dir);
        if (!out.Write(header.data(), header.size())) return false;
        if (withTable) {
            std::array<uint8_t, kSizeTableBytes> table{};
            for (uint32_t k = 0; k < count; ++k) StoreLE32(&table[k * sizeof(uint32_t)], storedBytes(k));
            if (!out.Write(table.data(), table.size())) return false;
        }
        for (uint32_t k = 0; k < count; ++k) {
            const std::vector<uint8_t> bytes = Encode(*form, k, buffers[k], memoryBytes(k), storedBytes(k));
            if (!out.Write(bytes.data(), bytes.size())) return false;
        }
        return true;
    };
    const auto path = CamCfgPath(serial);
    return path ? ReplaceSection(*path, replacement) : 0;
}

// Writes a section of count buffers of length bytes stored unchanged.
int WritePlainSection(uint32_t serial, const _CCF_DIR& dir, const void* const* buffers,
                      std::function<FileHeaderBytes(const std::optional<FileHeaderBytes>&)> header) {
    SectionReplacement replacement;
    replacement.kind = CalFileKind::CamCfg;
    replacement.id = dir.nId;
    replacement.header = std::move(header);
    replacement.keepOthers = KeepAll;
    replacement.writeSection = [&](CalFileOut& out) {
        const SectionHeaderBytes bytes = MakeSectionHeader(dir);
        if (!out.Write(bytes.data(), bytes.size())) return false;
        for (uint32_t k = 0; k < dir.nBufCount; ++k)
            if (!out.Write(buffers[k], dir.nBufBytes)) return false;
        return true;
    };
    const auto path = CamCfgPath(serial);
    return path ? ReplaceSection(*path, replacement) : 0;
}

}  // namespace

QV_EXTERN_C QV_EXPORT int ReadCamCfgFile(uint32_t serial, uint32_t, uint32_t id, void* const* buffers, uint32_t count,
                                         uint32_t bytesPerBuffer, const uint32_t* sizes) {
    return Guarded(0, [&] { return ReadCamCfgSection(serial, id, buffers, count, bytesPerBuffer, sizes); });
}

QV_EXTERN_C QV_EXPORT int WriteCamCfgFile(uint32_t serial, uint32_t model, uint32_t color, uint32_t id,
                                          void* const* buffers, uint32_t count, uint32_t bytesPerBuffer, uint32_t bits,
                                          const uint32_t* sizes) {
    return Guarded(
        0, [&] { return WriteCamCfgSection(serial, model, color, id, buffers, count, bytesPerBuffer, bits, sizes); });
}

QV_EXTERN_C QV_EXPORT int ReadCamCfgFrame(uint32_t serial, uint32_t id, uint32_t index, uint32_t outBytes, void* out) {
    if (out == nullptr) return 0;
    return Guarded(0, [&] {
        CalFileIn file;
        if (!OpenCamCfg(file, serial)) return 0;
        const auto section = FindSection(
            file, CalFileKind::CamCfg, [&](const CalSection& s) { return s.dir.nId == id && s.dir.nBufCount > index; });
        if (!section) return 0;
        const auto stored = StoredBuffers::Locate(file, *section);
        if (!stored) return 0;

        // Packed samples are unpacked; anything else is read as stored.
        StoredForm form;
        if (IsPackedBits(section->dir.nBits)) {
            form = {Form::Packed, section->dir.nBits, SampleGroupOf(section->dir.nBits)};
            if (form.group == nullptr) return 0;
        }
        const uint32_t storedBytes = stored->Length(index);
        const uint32_t memoryBytes = form.form == Form::Packed ? outBytes : storedBytes;
        if (memoryBytes > outBytes) return 0;
        const auto read = PlanRead(form, section->hasTable, stored->Offset(index), storedBytes, memoryBytes);
        return read && ReadInto(file, form, *read, out) ? 1 : 0;
    });
}

QV_EXTERN_C QV_EXPORT int ReadCamCfgADCOffset(uint32_t serial, uint32_t, void* const* buffers, uint32_t count,
                                              uint32_t length) {
    if (!AllPresent(buffers, count)) return 0;
    return Guarded(0, [&] {
        CalFileIn file;
        if (!OpenCamCfg(file, serial)) return 0;
        const auto section = FindSection(file, CalFileKind::CamCfg, [&](const CalSection& s) {
            return s.dir.nId == DIR_ADC_OFFSET && s.dir.nBufBytes == length;
        });
        if (!section) return 0;
        const auto stored = StoredBuffers::Locate(file, *section);
        if (!stored) return 0;
        const uint32_t reads = std::min(stored->Count(), count);
        for (uint32_t k = 0; k < reads; ++k)
            if (stored->Length(k) < length) return 0;
        for (uint32_t k = 0; k < reads; ++k)
            if (!file.ReadAt(stored->Offset(k), buffers[k], length)) return 0;
        // Every further buffer is a copy of the first.
        for (uint32_t k = std::max(reads, 1u); k < count; ++k) memmove(buffers[k], buffers[0], length);
        return 1;
    });
}

QV_EXTERN_C QV_EXPORT int WriteCamCfgADCOffset(uint32_t serial, uint32_t model, uint32_t color, void* const* buffers,
                                               uint32_t count, uint32_t length) {
    if (count == 0 || !AllPresent(buffers, count)) return 0;
    return Guarded(0, [&] {
        const uint64_t dataBytes = uint64_t{count} * length;
        if (!FitsWord(dataBytes)) return 0;
        _CCF_DIR dir{};
        dir.nId = DIR_ADC_OFFSET;
        dir.nDataBytes = static_cast<uint32_t>(dataBytes);
        dir.nBufCount = count;
        dir.nBufBytes = length;
        dir.nBits = kBitsUnchanged;
        // The ADC offsets never change the file's header.
        return WritePlainSection(serial, dir, buffers, KeepHeader(model, color));
    });
}

QV_EXTERN_C QV_EXPORT int ReadCamDelays(uint32_t serial, uint32_t, void* buffer, uint32_t length, uint32_t id) {
    if (buffer == nullptr) return 0;
    return Guarded(0, [&] {
        CalFileIn file;
        if (!OpenCamCfg(file, serial)) return 0;
        const auto section = FindSection(file, CalFileKind::CamCfg, [&](const CalSection& s) {
            return s.dir.nId == id && s.dir.nBufBytes == length;
        });
        if (!section || section->dir.nDataBytes < length) return 0;
        return file.ReadAt(section->DataOffset(), buffer, length) ? 1 : 0;
    });
}

QV_EXTERN_C QV_EXPORT int WriteCamDelays(uint32_t serial, uint32_t model, uint32_t color, const void* data,
                                         uint32_t length, uint32_t id) {
    if (data == nullptr || length == 0) return 0;
    return Guarded(0, [&] {
        _CCF_DIR dir{};
        dir.nId = id;
        dir.nDataBytes = length;
        dir.nBufCount = 1;
        dir.nBufBytes = length;
        dir.nBits = kBitsBytes;
        const void* const buffers[] = {data};
        return WritePlainSection(serial, dir, buffers, HeaderFor(model, color));
    });
}
