#include "driver/plugin_choice.h"

#include <cstddef>
#include <iterator>

#include "camera/models/enum_count.h"
#include "camera/models/interface_types.h"
#include "camera/models/model_table.h"
#include "driver/plugin_names.h"

namespace {

// The plug-in family of a model code (the model table's; code 0's for unknown codes).
PortFamily FamilyOf(uint32_t modelCode) { return ModelRowOf(modelCode).port; }

struct InterfacePlugin {
    uint32_t interfaceType;
    const char* name;
};
// Players and the PCI-X board are chosen by their link alone.
constexpr InterfacePlugin kPluginOfInterface[] = {
    {kInterfaceFlashPlayer, plugin::kFlashPlayer},
    {kInterfaceRawPlayer, plugin::kRaw},
    {kInterfacePcix, plugin::kPciX},
};

struct GrabberPlugin {
    uint32_t grabberKind;
    const char* name;
};
constexpr GrabberPlugin kPluginOfGrabber[] = {
    {1, plugin::kGrabberNI},
    {3, plugin::kGrabberEP},
    {4, plugin::kGrabberBF},
};
constexpr const char* kDefaultGrabberPlugin = plugin::kCameraLink;

const char* GrabberPluginName(uint32_t grabberKind) {
    for (const auto& row : kPluginOfGrabber)
        if (row.grabberKind == grabberKind) return row.name;
    return kDefaultGrabberPlugin;
}

// The plug-in of each family on a network link and on USB, one row per
// PortFamily value in its order, so a new family fails the build until it
// names its plug-ins. The frame grabbers' cameras outside their grabber take
// the oldest families' plug-ins.
struct FamilyPlugins {
    PortFamily family;
    const char* network;
    const char* usb;
    bool newFamily;  // the J and P families: pre-configured off Ethernet too
};
constexpr FamilyPlugins kPluginsOfFamily[] = {
    {PortFamily::Other, plugin::kOldEthernet, plugin::kOldUsb, false},
    {PortFamily::Grabber, plugin::kOldEthernet, plugin::kOldUsb, false},
    {PortFamily::KF, plugin::kKF, plugin::kKF, false},
    {PortFamily::BN, plugin::kBN, plugin::kBN, false},
    {PortFamily::J, plugin::kJGE, plugin::kJUsb, true},
    {PortFamily::P, plugin::kPGE, plugin::kPGE, true},
};
constexpr bool FamilyPluginsInOrder() {
    for (size_t i = 0; i < std::size(kPluginsOfFamily); ++i)
        if (kPluginsOfFamily[i].family != static_cast<PortFamily>(i)) return false;
    return std::size(kPluginsOfFamily) == kEnumCount<PortFamily>;
}
static_assert(FamilyPluginsInOrder(), "one row per port family, in the order of PortFamily");

// The plug-ins of a family (the oldest families' for a value past the table).
const FamilyPlugins& PluginsOf(PortFamily family) {
    const auto i = static_cast<size_t>(family);
    return kPluginsOfFamily[i < std::size(kPluginsOfFamily) ? i : 0];
}

bool IsNewFamily(PortFamily family) { return PluginsOf(family).newFamily; }

}  // namespace

const char* OpenPluginName(const _QV_ENUMITEMEX& record) {
    for (const auto& row : kPluginOfInterface)
        if (row.interfaceType == record.nInterface) return row.name;
    const PortFamily family = FamilyOf(record.nModelCode);
    if (family == PortFamily::Grabber) return GrabberPluginName(record.nGrabberKind);
    const FamilyPlugins& plugins = PluginsOf(family);
    return record.nInterface == kInterfaceUsb ? plugins.usb : plugins.network;
}

const char* PreConfigPluginName(uint32_t modelCode, uint32_t interfaceType) {
    // Only the new families are pre-configured off Ethernet (the caller refuses
    // the others there): a J camera on another link through the J USB plug-in.
    const PortFamily family = FamilyOf(modelCode);
    const FamilyPlugins& plugins = PluginsOf(family);
    return IsNewFamily(family) && interfaceType != kInterfaceEthernet ? plugins.usb : plugins.network;
}

bool IsNewFamilyModel(uint32_t modelCode) { return IsNewFamily(FamilyOf(modelCode)); }
