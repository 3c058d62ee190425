// The camera object behind a camera handle of the public interface.
//
// (Only what the driver entry needs is declared so far; the camera object's
// full set of members follows with the camera-side work.)
#pragma once

#include <cstdint>

#include "QvDriver.h"
#include "QvPort.h"

class CXPort;

class COrvCamera {
public:
    COrvCamera();
    ~COrvCamera();

    // Opening, attaching and closing the camera through its port binding.
    QV_ERROR Open(_QV_ENUMITEMEX* record, CXPort* port);
    QV_ERROR Attach();
    QV_ERROR Close();
    // Makes the plug-in's log of this camera follow the driver's trace settings.
    void EnableDiagnosticTrace(const char* path, uint32_t mode);

    CXPort* m_pPort = nullptr;  // owned; destroyed by the creator after Close

    // Identity words of the enumeration record (record offsets 4, 20, 36).
    uint32_t m_nCameraId = 0;
    uint32_t m_nSerialNo = 0;
    uint32_t m_bOpen = 0;  // 1 while the camera is open
};
