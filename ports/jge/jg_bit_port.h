// The transport of the J-family Gigabit-Ethernet cameras: the P transport with
// the J family's command port (which the link initialisation may replace),
// discovery of the J camera types, records filled the J way, its own image
// ports, reads that send only the request, and segment counts from the image
// geometry.
#pragma once

#include <cstdint>

#include "ports/pge/pg_bit_port.h"

class CJGBitPort : public CPGBitPort {
public:
    static constexpr qvport::PluginKind kPluginKind = qvport::PluginKind::J;

    static inline uint32_t m_nCmdPORT = 1028;  // replaced by a non-zero port from PoLinkInit
    static inline uint32_t m_nEnumIPAdd = 0;
    static constexpr uint32_t kCameraIdBase = 0xA0000;
    static constexpr uint16_t kImagePortBase = 1316;

    static void LinkInit(const _QV_LINKINIT& record);
    static void CmdPortApply(uint32_t port);

    bool GetEnumInfo(_QV_ENUMITEMEX* item) override;
    // The identity record as the driver's EEPROM read expects it.
    static void AdjustVendorInfo(_VENDOR_INFO* info);

protected:
    uint32_t CommandPort() const override { return m_nCmdPORT; }
    uint32_t EnumerationAdapter() const override { return m_nEnumIPAdd; }
    uint32_t DiscoveryMode() const override;
    uint32_t CameraIdBase() const override { return kCameraIdBase; }
    void AdjustIdentity(_VENDOR_INFO* info) const override { AdjustVendorInfo(info); }
    void EXDR_Init() override;

    qvport::ImageRead InitFlags(int mode, const qvport::TransferSettings& settings) const override;
    uint16_t ImagePortBase() const override { return kImagePortBase; }
    uint32_t TransferDatagramBytes(const qvport::TransferSettings& settings) const override;
    uint32_t MaxListSizeCalc(const qvport::ImageRead& read, const qvport::TransferSettings& settings, uint32_t bytes,
                             uint32_t datagramBytes) const override;
    qvport::TransferRules ImageRules(const qvport::ImageRead& read,
                                     const qvport::TransferSettings& settings) const override;
    int HDMI_XDR_Manage(const qvport::ImageRead& read, const qvport::TransferSettings& settings, uint16_t port,
                        uint32_t addressLow, uint32_t addressHigh, uint32_t flags, uint32_t size,
                        uint32_t* bytes) override;
};
