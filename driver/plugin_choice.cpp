#include "driver/plugin_choice.h"

#include <iterator>

#include "driver/interface_types.h"

namespace {

// The plug-in families of the model codes.
enum class PortFamily : uint8_t {
    Other,    // the oldest families, served by the USB and Ethernet plug-ins of their time
    Grabber,  // Camera Link cameras behind a frame grabber
    KF,
    BN,
    J,  // J group: binary protocol on USB or Gigabit Ethernet
    P,  // P and Z groups: binary protocol on Gigabit Ethernet
};

using F = PortFamily;
constexpr PortFamily kFamilyOfModel[] = {
    F::Other,   F::Other,   F::Other,   F::Other, F::Other, F::Other,                    // 0-5
    F::Grabber, F::Grabber, F::Grabber,                                                  // 6-8
    F::J,       F::J,       F::J,                                                        // 9-11
    F::KF,      F::KF,      F::KF,      F::BN,    F::BN,    F::BN,                       // 12-17
    F::P,       F::P,       F::P,       F::J,     F::J,     F::P,     F::J, F::P, F::J,  // 18-26
    F::P,       F::P,       F::P,       F::P,     F::P,     F::P,     F::P, F::P, F::P,  // 27-35
    F::P,       F::P,       F::P,       F::P,     F::P,     F::P,     F::P, F::P, F::P,  // 36-44
    F::P,                                                                                // 45
    F::Other,   F::Other,                                                                // 46-47
};
static_assert(std::size(kFamilyOfModel) == 48);

PortFamily FamilyOf(uint32_t modelCode) {
    return modelCode < std::size(kFamilyOfModel) ? kFamilyOfModel[modelCode] : PortFamily::Other;
}

struct InterfacePlugin {
    uint32_t interfaceType;
    const char* name;
};
// Players and the PCI-X board are chosen by their link alone.
constexpr InterfacePlugin kPluginOfInterface[] = {
    {kInterfaceFlashPlayer, "QVPortFLS.so"},
    {kInterfaceRawPlayer, "QvPortRAW.so"},
    {kInterfacePcix, "QvPortPCIX.so"},
};

struct GrabberPlugin {
    uint32_t grabberKind;
    const char* name;
};
constexpr GrabberPlugin kPluginOfGrabber[] = {
    {1, "QVPORTNI"},
    {3, "QVPORTEP"},
    {4, "QVPORTBF"},
};
constexpr const char* kDefaultGrabberPlugin = "QVPORTCL";

const char* GrabberPluginName(uint32_t grabberKind) {
    for (const auto& row : kPluginOfGrabber)
        if (row.grabberKind == grabberKind) return row.name;
    return kDefaultGrabberPlugin;
}

}  // namespace

const char* OpenPluginName(const _QV_ENUMITEMEX& record) {
    for (const auto& row : kPluginOfInterface)
        if (row.interfaceType == record.nInterface) return row.name;
    switch (FamilyOf(record.nModelCode)) {
    case PortFamily::KF: return "QvPortKF.so";
    case PortFamily::BN: return "QvPortBN.so";
    case PortFamily::Grabber: return GrabberPluginName(record.nGrabberKind);
    case PortFamily::J: return record.nInterface != kInterfaceUsb ? "QvPortJGE.so" : "QvPortJUSB.so";
    case PortFamily::P: return "QvPortPGE.so";
    case PortFamily::Other: break;
    }
    return record.nInterface == kInterfaceUsb ? "QvPortUSB.so" : "QVPORTGE";
}

const char* PreConfigPluginName(uint32_t modelCode, uint32_t interfaceType) {
    switch (FamilyOf(modelCode)) {
    case PortFamily::KF: return "QvPortKF.so";
    case PortFamily::BN: return "QvPortBN.so";
    case PortFamily::J: return interfaceType == kInterfaceEthernet ? "QvPortJGE.so" : "QvPortJUSB.so";
    case PortFamily::P: return "QvPortPGE.so";
    case PortFamily::Grabber:
    case PortFamily::Other: break;
    }
    return "QVPORTGE";
}

bool IsNewFamilyModel(uint32_t modelCode) {
    const PortFamily family = FamilyOf(modelCode);
    return family == PortFamily::J || family == PortFamily::P;
}
