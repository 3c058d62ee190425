// The camera's firmware-information block: 128 bytes that the camera answers
// to Get Firmware Info, that a recording keeps in its header and that the
// raw-file player builds for a recording. It is read as little-endian 32-bit
// words numbered from 0 (word n is bytes 4n to 4n + 3).
//
// Every word and bit that the driver, the plug-ins and the computations read
// or write is named here, once: a field is `bits` bits of a word from bit
// `shift` up, and a flag is a field of one bit. Readers take a field by name
// through FwInfoView; nothing else indexes the block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/byte_order.h"

inline constexpr size_t kFwInfoBytes = 128;
inline constexpr size_t kFwWordBytes = 4;

// The words, by what they hold.
enum class FwWord : uint8_t {
    Present = 0,         // non-zero when the camera supplied a block
    ProductCode = 1,     // four letters, the first in the most significant byte
    Variant = 2,         // bits 8-15: the Z-family variant number
    SubVariant = 3,      // bits 8-15: the Z-family sensor sub-variant
    Clock = 7,           // a recording's master clock; bits 16-31 the camera's clock in MHz
    ClockScale = 8,      // the scale of that clock in MHz; the player's mark
    Features15 = 15,     // time-code and time-stamp features, capability bits
    Features16 = 16,     // capability bits
    Features17 = 17,     // recording features
    Features18 = 18,     // processing-pipeline features
    Features19 = 19,     // double-exposure, live and output features
    EnumItem = 20,       // copied into the enumeration item
    TransferBlock = 24,  // the camera's transfer block; 0 = none given
    ReadBlock = 25,      // the block of memory reads; 0 = none given
};

struct FwField {
    FwWord word;
    uint8_t shift = 0;
    uint8_t bits = 32;

    constexpr uint32_t Mask() const { return (bits >= 32 ? ~0u : (1u << bits) - 1u) << shift; }
};

constexpr FwField FwFlag(FwWord word, uint8_t bit) { return {word, bit, 1}; }

// ---- the fields -------------------------------------------------------------

// Non-zero when the camera supplied a block (the player writes the block's size).
inline constexpr FwField kFwPresent{FwWord::Present};
inline constexpr FwField kFwProductCode{FwWord::ProductCode};
// The variant number: byte 9 of the block, "the variant byte".
inline constexpr FwField kFwVariant{FwWord::Variant, 8, 8};
inline constexpr FwField kFwSubVariant{FwWord::SubVariant, 8, 8};  // 0 = none

// The master clock of a recording in Hz (the player writes it).
inline constexpr FwField kFwRecordingClockHz{FwWord::Clock};
// A camera's master clock: MHz (bytes 30-31) x multiplier (byte 32) / divider (byte 33).
inline constexpr FwField kFwClockMhz{FwWord::Clock, 16, 16};
inline constexpr FwField kFwClockMultiplier{FwWord::ClockScale, 0, 8};
inline constexpr FwField kFwClockDivider{FwWord::ClockScale, 8, 8};
// The player marks the blocks it builds with kFwPlayerMarkValue.
inline constexpr FwField kFwPlayerMark{FwWord::ClockScale};
inline constexpr uint32_t kFwPlayerMarkValue = 257;

// The time code gives month and day (sync-in mode 6).
inline constexpr FwField kFwMonthDayTimeCode = FwFlag(FwWord::Features15, 7);
// A further time-code mode: sync-in mode 7 and sync-out mode 6.
inline constexpr FwField kFwThirdTimeCodeMode = FwFlag(FwWord::Features15, 8);
// The camera stamps frames with IEEE 1588 time (sync-in mode 8), a time source
// like an IRIG input.
inline constexpr FwField kFwIeee1588 = FwFlag(FwWord::Features15, 11);
// Feature bits that only the capability word carries on.
inline constexpr FwField kFwFeature15Bit9 = FwFlag(FwWord::Features15, 9);
inline constexpr FwField kFwFeature15Bit10 = FwFlag(FwWord::Features15, 10);
inline constexpr FwField kFwFeature15Bit12 = FwFlag(FwWord::Features15, 12);
inline constexpr FwField kFwFeature15Bit13 = FwFlag(FwWord::Features15, 13);
inline constexpr FwField kFwFeature16Bit6 = FwFlag(FwWord::Features16, 6);

// The camera records in burst sections (byte 68 bit 3).
inline constexpr FwField kFwBurstRecording = FwFlag(FwWord::Features17, 3);

// The second noise-reduction level and its table (byte 73 bit 0).
inline constexpr FwField kFwSecondNoiseReduction = FwFlag(FwWord::Features18, 8);
// The camera merges exposure mode 2 itself.
inline constexpr FwField kFwMergesExposureMode2 = FwFlag(FwWord::Features18, 19);
// The 1024-column mode of a 1024 x 1024 sensor.
inline constexpr FwField kFwSuper1024 = FwFlag(FwWord::Features18, 20);
// A colour camera's pipeline starts with its colour bit (bit 28) set.
inline constexpr FwField kFwColourPipeline = FwFlag(FwWord::Features18, 22);
// Wide pixels: the 12-bit processing pipeline (byte 74 bit 7).
inline constexpr FwField kFwWidePixels = FwFlag(FwWord::Features18, 23);
// The camera has no live output, on the sensors that may lack one (byte 75 bit 0).
inline constexpr FwField kFwNoLiveOutput = FwFlag(FwWord::Features18, 24);
// The second calibration layout.
inline constexpr FwField kFwCalibrationFormat2 = FwFlag(FwWord::Features18, 25);

// The camera merges exposure mode 3 (double exposures) itself.
inline constexpr FwField kFwMergesExposureMode3 = FwFlag(FwWord::Features19, 4);
// The live buffer has seven frame slots instead of three or five.
inline constexpr FwField kFwSevenSlotLiveBuffer = FwFlag(FwWord::Features19, 5);
// The JPEG encoder and the output window; the camera sends JPEG frames (byte 77 bit 3).
inline constexpr FwField kFwJpegEncoder = FwFlag(FwWord::Features19, 11);
// A TR-M camera opens a grab for live streaming as well (byte 77 bit 4).
inline constexpr FwField kFwTrMiniLiveGrab = FwFlag(FwWord::Features19, 12);
// The TR7M camera has the TRM11 rate table (byte 77 bit 5).
inline constexpr FwField kFwTrm11RateTable = FwFlag(FwWord::Features19, 13);

inline constexpr FwField kFwEnumItemWord{FwWord::EnumItem};

// The transfer block: frame sizes are whole multiples of it, and memory writes
// go in chunks of a multiple of it.
inline constexpr FwField kFwTransferBlock{FwWord::TransferBlock};
// Memory reads go in chunks of a multiple of it.
inline constexpr FwField kFwReadBlock{FwWord::ReadBlock};

// ---- reading and writing ----------------------------------------------------

// The product code of four letters as word 1 holds it.
constexpr uint32_t FwProductCode(const char (&letters)[5]) {
    return static_cast<uint32_t>(static_cast<uint8_t>(letters[0])) << 24 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[1])) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(letters[2])) << 8 | static_cast<uint8_t>(letters[3]);
}

// The chunk size of memory writes and reads: 2048 bytes, or the largest multiple
// of a non-zero block that fits in 2048.
inline constexpr uint32_t kMemoryChunkBytes = 2048;

class FwInfoView {
public:
    explicit constexpr FwInfoView(const uint8_t* block) : m_block(block) {}

    constexpr uint32_t Get(FwField field) const { return (Word(field.word) & field.Mask()) >> field.shift; }
    constexpr bool Has(FwField field) const { return Get(field) != 0; }

    // Letter 0 to 3 of the product code.
    constexpr char ProductLetter(int index) const {
        return static_cast<char>((Get(kFwProductCode) >> (8 * (kProductLetters - 1 - index))) & 0xFF);
    }
    constexpr bool ProductIs(const char (&letters)[5]) const { return Get(kFwProductCode) == FwProductCode(letters); }
    // The variant byte, and the Z variant number it holds taken as signed.
    constexpr uint8_t VariantByte() const { return static_cast<uint8_t>(Get(kFwVariant)); }
    constexpr int8_t ZVariant() const { return static_cast<int8_t>(VariantByte()); }

    // Chunk sizes of memory writes (the transfer block) and reads. A block above
    // 2048 has no multiple that fits; it would make every chunk empty and the
    // transfer endless, so such a block counts as unset.
    constexpr uint32_t WriteGranule() const { return Granule(Get(kFwTransferBlock)); }
    constexpr uint32_t ReadGranule() const { return Granule(Get(kFwReadBlock)); }

private:
    static constexpr int kProductLetters = 4;

    constexpr uint32_t Word(FwWord word) const { return LoadLE32(m_block + kFwWordBytes * static_cast<size_t>(word)); }
    static constexpr uint32_t Granule(uint32_t block) {
        if (block == 0 || block > kMemoryChunkBytes) return kMemoryChunkBytes;
        return (kMemoryChunkBytes / block) * block;
    }
    const uint8_t* m_block;
};

// Sets a field of a block that is being built; the word's other bits stay.
constexpr void FwInfoPut(uint8_t* block, FwField field, uint32_t value) {
    uint8_t* word = block + kFwWordBytes * static_cast<size_t>(field.word);
    StoreLE32(word, (LoadLE32(word) & ~field.Mask()) | ((value << field.shift) & field.Mask()));
}
