/*
 * Translates an enumeration record between its raw little-endian bytes and the named words of
 * EnumIdentity. One table pairs a record offset with a member, and decoding and encoding both walk
 * it, so the two directions agree on where a word lives. The camera name, the reserved bytes and
 * the two version bytes are handled beside the table. The overloads that take the record structure
 * view it as bytes and pass it to the byte versions. Nothing is kept between calls.
 */
#include "driver/camera_object/orv_camera_identity.h"

#include <cstring>
#include <iterator>

#include "platform/byte_order.h"

namespace {

// One little-endian word of the record and the member that holds it. The
// offsets are the record's own (its layout is pinned in the public header).
struct ItemWord {
    // Counted in bytes from the start of the record, not in words.
    size_t offset;
    uint32_t EnumIdentity::*member;
};

// Takes the offset from the public structure by field name, so an entry cannot drift from the
// layout. Several members are named differently from their field, as m_bItemPlus for bPlus.
#define QV_ITEM_WORD(field, member) \
    { offsetof(_QV_ENUMITEMEX, field), &EnumIdentity::member }
// clang-format off
constexpr ItemWord kItemWords[] = {
    QV_ITEM_WORD(nState, m_nEnumState),
    QV_ITEM_WORD(nCameraId, m_nCameraId),           QV_ITEM_WORD(nModelCode, m_nModelCode),
    QV_ITEM_WORD(bColor, m_bColor),                 QV_ITEM_WORD(nSensorType, m_nSensorType),
    QV_ITEM_WORD(nSerialNo, m_nSerialNo),           QV_ITEM_WORD(nHwRevision, m_nHwRevision),
    QV_ITEM_WORD(nMemConfig, m_nMemConfig),         QV_ITEM_WORD(nFirmware, m_nFirmware),
    QV_ITEM_WORD(bOpen, m_bOpen),                   QV_ITEM_WORD(nInterface, m_nInterface),
    QV_ITEM_WORD(bIrig, m_bIrigInput),              QV_ITEM_WORD(bLongSerial, m_bLongSerial),
    QV_ITEM_WORD(nClockHz, m_nItemClockHz),         QV_ITEM_WORD(nReserved56, m_nItemWord56),
    QV_ITEM_WORD(nSubModel, m_nSubModel),           QV_ITEM_WORD(bExpMode2, m_bExpMode2),
    QV_ITEM_WORD(nMinTimeNs, m_nMinTimeNs),         QV_ITEM_WORD(nAdapterMtu, m_nAdapterMtu),
    QV_ITEM_WORD(nCapabilities, m_nCapabilities),   QV_ITEM_WORD(bFeature80, m_bFeature80),
    QV_ITEM_WORD(bNewGen, m_bNewGen),               QV_ITEM_WORD(bNoCompression, m_bNoCompression),
    QV_ITEM_WORD(bPlus, m_bItemPlus),               QV_ITEM_WORD(bHasFlash, m_bHasFlash),
    QV_ITEM_WORD(nWord100, m_nItemWord100),         QV_ITEM_WORD(nWord104, m_nItemWord104),
    QV_ITEM_WORD(bRawOption, m_bRawOption),         QV_ITEM_WORD(nMacLow, m_nMacLow),
    QV_ITEM_WORD(nMacHigh, m_nMacHigh),             QV_ITEM_WORD(nIpAddress, m_nIpAddress),
    QV_ITEM_WORD(nIpMask, m_nIpMask),               QV_ITEM_WORD(nWord128, m_nItemWord128),
    QV_ITEM_WORD(nCmdPort, m_nCmdPort),             QV_ITEM_WORD(nAdapterMacLow, m_nAdapterMacLow),
    QV_ITEM_WORD(nAdapterMacHigh, m_nAdapterMacHigh), QV_ITEM_WORD(nAdapterIp, m_nAdapterIp),
    QV_ITEM_WORD(nAdapterMask, m_nAdapterMask),
    QV_ITEM_WORD(nHwVersion, m_nHwVersion),         QV_ITEM_WORD(nGrabberKind, m_nGrabberKind),
    QV_ITEM_WORD(nFwInfoWord, m_nFwInfoWord),       QV_ITEM_WORD(nBayerPattern, m_nItemBayerPattern),
    QV_ITEM_WORD(nDiskSizeLow, m_nDiskSizeLow),     QV_ITEM_WORD(nDiskSizeHigh, m_nDiskSizeHigh),
    QV_ITEM_WORD(nSignature, m_nSignature),         QV_ITEM_WORD(nDdrRegister, m_nDdrRegister),
};
// clang-format on
#undef QV_ITEM_WORD

constexpr size_t kNameOffset = offsetof(_QV_ENUMITEMEX, szName);
constexpr size_t kReservedOffset = offsetof(_QV_ENUMITEMEX, abReserved312);
constexpr size_t kVersionMajorOffset = offsetof(_QV_ENUMITEMEX, nVerMajor);
constexpr size_t kVersionMinorOffset = offsetof(_QV_ENUMITEMEX, nVerMinor);

// The words, the name and the reserved bytes cover the public part whole.
static_assert(std::size(kItemWords) * 4 + kCameraNameBytes + kItemReservedBytes == sizeof(_QV_ENUMITEM));
// Decode and Encode copy as many bytes as the member holds; equal sizes keep both copies inside
// the record's field.
static_assert(sizeof(EnumIdentity::m_szName) == sizeof(_QV_ENUMITEMEX::szName));
static_assert(sizeof(EnumIdentity::m_abItemReserved312) == sizeof(_QV_ENUMITEMEX::abReserved312));

// A view and not a copy: it is valid only as long as the record it was made from.
std::span<const uint8_t, kEnumItemExBytes> BytesOf(const _QV_ENUMITEMEX& record) {
    return std::span<const uint8_t, kEnumItemExBytes>(reinterpret_cast<const uint8_t*>(&record), kEnumItemExBytes);
}

// Writes through this view land in the caller's record, which is how Encode fills it.
std::span<uint8_t, kEnumItemExBytes> BytesOf(_QV_ENUMITEMEX& record) {
    return std::span<uint8_t, kEnumItemExBytes>(reinterpret_cast<uint8_t*>(&record), kEnumItemExBytes);
}

}  // namespace

EnumIdentity EnumIdentity::Decode(std::span<const uint8_t, kEnumItemExBytes> record) {
    EnumIdentity id;
    for (const ItemWord& word : kItemWords) id.*word.member = LoadLE32(&record[word.offset]);
    // Copied as it stands, without adding a terminator; a reader of the name has to bound its scan
    // by the field's size.
    std::memcpy(id.m_szName, &record[kNameOffset], sizeof id.m_szName);
    std::memcpy(id.m_abItemReserved312, &record[kReservedOffset], sizeof id.m_abItemReserved312);
    // Each version part is a single byte: major 2 and minor 5 become 0x00020005.
    id.m_nPortVersion = uint32_t{record[kVersionMajorOffset]} << 16 | record[kVersionMinorOffset];
    return id;
}

EnumIdentity EnumIdentity::Decode(const _QV_ENUMITEMEX& record) { return Decode(BytesOf(record)); }

void EnumIdentity::Encode(std::span<uint8_t, kEnumItemExBytes> record) const {
    // The words are stored low byte first whatever the host's byte order, matching what Decode
    // loads.
    for (const ItemWord& word : kItemWords) StoreLE32(&record[word.offset], this->*word.member);
    std::memcpy(&record[kNameOffset], m_szName, sizeof m_szName);
    std::memcpy(&record[kReservedOffset], m_abItemReserved312, sizeof m_abItemReserved312);
    // The cast keeps the low eight bits of each half, so 0x00020005 goes back as the bytes 2 and
    // 5.
    record[kVersionMajorOffset] = static_cast<uint8_t>(m_nPortVersion >> 16);
    record[kVersionMinorOffset] = static_cast<uint8_t>(m_nPortVersion);
}

void EnumIdentity::Encode(_QV_ENUMITEMEX& record) const { Encode(BytesOf(record)); }
