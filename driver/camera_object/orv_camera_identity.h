// The camera's identity as its enumeration record gives it: the record's first
// word, its bytes 4..355 (a word at record offset k is "item word k") and the
// port version of bytes 1000 and 1001, decoded once into named words and
// encoded back where the record must be rebuilt.
//
// Lock: none for most of it. Open decodes it before the camera's handle
// reaches the application. The open flag is read by an enumeration on another
// thread while the camera is listed as open, and a close clears it without
// waiting for that enumeration: both go through OpenFlag and ClearOpenFlag,
// atomically (Open sets it plainly, within the driver's open, before the
// camera is listed under the driver-state lock). The camera name and the
// item's clock word change under the camera's settings lock held alone
// (QvSetCameraInfo, a clock-speed change), which their readers hold shared;
// everything else is only read.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "QvTypes.h"

constexpr size_t kEnumItemExBytes = sizeof(_QV_ENUMITEMEX);  // the record a plug-in fills
constexpr size_t kCameraNameBytes = 128;
constexpr size_t kItemReservedBytes = 44;

struct EnumIdentity {
    // The record's bytes as a plug-in filled them (little-endian words).
    static EnumIdentity Decode(std::span<const uint8_t, kEnumItemExBytes> record);
    static EnumIdentity Decode(const _QV_ENUMITEMEX& record);
    // Writes these words back over the same bytes of the record (0..355, 1000,
    // 1001); the record's other bytes keep their values.
    void Encode(std::span<uint8_t, kEnumItemExBytes> record) const;
    void Encode(_QV_ENUMITEMEX& record) const;

    // The open flag as an enumeration reads it, and its clearing by a close
    // that may run meanwhile. An identity is never const where it lives (a
    // camera object's member), so the read may go through an atomic view.
    bool OpenFlag() const noexcept {
        return std::atomic_ref(const_cast<uint32_t&>(m_bOpen)).load(std::memory_order_acquire) != 0;
    }
    void ClearOpenFlag() noexcept { std::atomic_ref(m_bOpen).store(0, std::memory_order_release); }

    uint32_t m_nEnumState = 0;             //   0 record state
    uint32_t m_nCameraId = 0;              //   4
    uint32_t m_nModelCode = 0;             //   8 QV_MODEL
    uint32_t m_bColor = 0;                 //  12 1 = Bayer sensor
    uint32_t m_nSensorType = 0;            //  16
    uint32_t m_nSerialNo = 0;              //  20
    uint32_t m_nHwRevision = 0;            //  24
    uint32_t m_nMemConfig = 0;             //  28 non-zero: frames aligned to 4096 bytes, else 512
    uint32_t m_nFirmware = 0;              //  32
    uint32_t m_bOpen = 0;                  //  36 1 while the camera is open
    uint32_t m_nInterface = 0;             //  40 0 USB, 1 Ethernet, 3 flash-file player, 4 raw-file player,
                                           //     5 slow Ethernet, 6 PCI-X
    uint32_t m_bIrigInput = 0;             //  44
    uint32_t m_bLongSerial = 0;            //  48
    uint32_t m_nItemClockHz = 0;           //  52
    uint32_t m_nItemWord56 = 0;            //  56
    uint32_t m_nSubModel = 0;              //  60
    uint32_t m_bExpMode2 = 0;              //  64
    uint32_t m_nMinTimeNs = 0;             //  68
    uint32_t m_nAdapterMtu = 0;            //  72
    uint32_t m_nCapabilities = 0;          //  76 0x4200: calibration kept in the camera
    uint32_t m_bFeature80 = 0;             //  80
    uint32_t m_bNewGen = 0;                //  84
    uint32_t m_bNoCompression = 0;         //  88
    uint32_t m_bItemPlus = 0;              //  92
    uint32_t m_bHasFlash = 0;              //  96
    uint32_t m_nItemWord100 = 0;           // 100
    uint32_t m_nItemWord104 = 0;           // 104
    uint32_t m_bRawOption = 0;             // 108
    uint32_t m_nMacLow = 0;                // 112
    uint32_t m_nMacHigh = 0;               // 116
    uint32_t m_nIpAddress = 0;             // 120 first octet in the top byte
    uint32_t m_nIpMask = 0;                // 124
    uint32_t m_nItemWord128 = 0;           // 128
    uint32_t m_nCmdPort = 0;               // 132
    uint32_t m_nAdapterMacLow = 0;         // 136
    uint32_t m_nAdapterMacHigh = 0;        // 140
    uint32_t m_nAdapterIp = 0;             // 144
    uint32_t m_nAdapterMask = 0;           // 148
    char m_szName[kCameraNameBytes] = {};  // 152 the camera name, as the record holds it
    uint32_t m_nHwVersion = 0;             // 280 (not the hardware revision of word 24)
    uint32_t m_nGrabberKind = 0;           // 284
    uint32_t m_nFwInfoWord = 0;            // 288
    uint32_t m_nItemBayerPattern = 0;      // 292
    uint32_t m_nDiskSizeLow = 0;           // 296
    uint32_t m_nDiskSizeHigh = 0;          // 300
    uint32_t m_nSignature = 0;             // 304
    uint32_t m_nDdrRegister = 0;           // 308
    uint8_t m_abItemReserved312[kItemReservedBytes] = {};  // 312
    uint32_t m_nPortVersion = 0;                           // bytes 1000, 1001 as major << 16 | minor
};
