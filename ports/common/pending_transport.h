// What a plug-in's transport class must offer the entry points beyond the port
// base class, answered for a link that does not exist yet: no camera is found,
// none opens, and every link operation fails. A plug-in's transport derives from
// this until its link is built, then replaces these with its own.
#pragma once

#include <algorithm>
#include <cstdint>

#include "QvPort.h"

template <typename Base>
class TPendingTransport : public Base {
public:
    // The existing count with which the driver asks a raw-file player for the
    // one recording its first record names.
    static constexpr uint32_t kSingleRecording = 0xFFFFFFFFu;

    // No camera can be opened without a link; the error code stays 0, so the
    // entry point reports a generic failure.
    bool Open(_QV_ENUMITEMEX*) { return false; }
    bool Close() { return true; }

    // Finds no camera: the caller's kept records stay, nothing is appended.
    void Enumerate(_QV_ENUMITEMEX*, uint32_t* count, uint32_t existing) {
        if (count == nullptr) return;
        *count = existing == kSingleRecording ? 0 : std::min(existing, *count);
    }

    bool GetVendorInfo(_VENDOR_INFO*) { return false; }
    bool GetLatestFrameIndex(uint32_t*) { return false; }
    int ReadFlashMemoryBlocks(uint32_t, uint32_t, void*) override { return 0; }

    // The flash commands of the link.
    bool OpenFlashMemory(uint32_t, void*, uint32_t, uint32_t) { return false; }
    bool CloseFlashMemory() { return false; }
    bool WriteFlashMemoryBlocks(uint32_t, uint32_t, void*) { return false; }
};
