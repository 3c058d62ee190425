// The port plug-ins by file name, as the driver hands them to a binding (which
// opens "lib" followed by the name, bare or behind the driver's folder). The
// camera finder's slots, the plug-in choice at open, the network
// pre-configuration and the Wi-Fi calls all name a plug-in from this list.
#pragma once

namespace plugin {

// The plug-ins of this system.
inline constexpr char kPGE[] = "QvPortPGE.so";  // P-family and newer cameras on Gigabit Ethernet
inline constexpr char kJGE[] = "QvPortJGE.so";  // J-family cameras on Gigabit Ethernet
inline constexpr char kKF[] = "QvPortKF.so";
inline constexpr char kBN[] = "QvPortBN.so";
inline constexpr char kRaw[] = "QvPortRAW.so";  // recordings on disk played back as a camera

// The plug-ins of other links, loaded when they are found.
inline constexpr char kOldUsb[] = "QvPortUSB.so";   // the oldest families on USB
inline constexpr char kOldEthernet[] = "QVPORTGE";  // ... and on Ethernet
inline constexpr char kJUsb[] = "QvPortJUSB.so";    // J-family cameras on USB
inline constexpr char kPciX[] = "QvPortPCIX.so";
inline constexpr char kFlashPlayer[] = "QVPortFLS.so";
// The frame grabbers of the Camera Link cameras.
inline constexpr char kCameraLink[] = "QVPORTCL";
inline constexpr char kGrabberNI[] = "QVPORTNI";
inline constexpr char kGrabberEP[] = "QVPORTEP";
inline constexpr char kGrabberBF[] = "QVPORTBF";

}  // namespace plugin
