#include "driver/plugin_choice.h"

#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"

namespace {

// The plug-in family of a model code (the model table's; code 0's for unknown codes).
PortFamily FamilyOf(uint32_t modelCode) { return ModelRowOf(modelCode).port; }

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
