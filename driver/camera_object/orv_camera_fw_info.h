// The camera's firmware-information block as Open reads it: 128 bytes kept as
// the camera sent them (the geometry and timing computations read them through
// the camera's view), read here by the fields of camera/firmware_info.h.
//
// Lock: none. Open fills it before the camera's handle reaches the
// application; afterwards it is only read.
#pragma once

#include <array>
#include <cstdint>

#include "camera/firmware_info.h"

struct FirmwareInfo {
    FwInfoView View() const { return FwInfoView(m_abBlock.data()); }
    uint32_t Get(FwField field) const { return View().Get(field); }
    bool Has(FwField field) const { return View().Has(field); }
    uint8_t VariantByte() const { return View().VariantByte(); }

    std::array<uint8_t, kFwInfoBytes> m_abBlock{};
};
