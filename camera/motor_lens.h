// State of a motorised lens, a member of the camera object: which lens, where
// it stands and its limits. The camera object only constructs and destroys it;
// the lens operations fill it. Until they do, there is no lens and every limit
// is 0.
#pragma once

#include <cstdint>

class CXPort;

class CMotorLens {
public:
    CMotorLens() = default;  // no lens

    // Identifies the lens through the camera's port; positions start at 0 when asked.
    void InitInfo(CXPort* port, bool describedByCamera, bool resetPositions);
    // Reads the identified lens's parameters.
    void InitParameters(CXPort* port);

    int32_t m_nKind = 0;  // 0 no lens, 1 named without usable limits, 2 described by the camera, 3 named
    int32_t m_nFocus = 0, m_nAperture = 0, m_nZoom = 0;  // positions
    int32_t m_nId1 = 0, m_nId2 = 0;
    int32_t m_nFocusMin = 0, m_nFocusMax = 0, m_nFocusScale = 0;
    int32_t m_nFNumberMin = 0, m_nFNumberMax = 0;                          // f-numbers x 100
    int32_t m_nApertureMin = 0, m_nApertureMax = 0, m_nApertureScale = 0;  // 1/8-stop register units
    int32_t m_nFocalMin = 0, m_nFocalMax = 0, m_nZoomScale = 0;            // focal lengths in mm
};
