// State of a motorised lens, a member of the camera object: which lens, where
// it stands and its limits. Open identifies the lens through the camera's debug
// channel; the parameter code moves it through three camera parameters and the
// information items read and write its limits as a public record.
//
// The lens reaches the camera through LensPort (the camera object binds its
// port, tests a fake), so every rule here runs without a camera.
//
// Lock: none of its own. Open identifies the lens; afterwards the parameter and
// information calls of the application's threads change it. UpdateZoomPos takes
// the port lock itself; the other operations run under their caller's lock or
// none, as the camera's calls do.
#pragma once

#include <cstdint>

#include "QvTypes.h"

// What the lens asks of the camera's port.
class LensPort {
public:
    virtual ~LensPort() = default;
    // The camera's reply to a lens sub-command: the sub-command sits in the first
    // u32 of the zeroed buffer, the reply text replaces it. False when the camera
    // did not answer.
    virtual bool Debug(uint32_t size, void* buffer) = 0;
    // A driver parameter of the camera; false when unanswered.
    virtual bool GetParameter(uint32_t id, uint32_t& value) = 0;
    // Camera parameter n of the Set Parameter command; the result is not looked at.
    virtual void SetParameter(uint32_t n, uint32_t value) = 0;
    // The port lock with its 10-second wait; true only when it was had.
    virtual bool Lock() = 0;
    virtual void Unlock() = 0;
    virtual void Sleep(uint32_t ms) = 0;
};

// Aperture register units (1/8 stop) of an f-number x 100, and back. Both are
// bounded to what a lens reply can hold (0..255 units); an f-number of 0 gives 0.
int32_t ApertureOfFNumber(uint32_t fNumberX100);
int32_t FNumberOfAperture(int32_t aperture);

class CMotorLens {
public:
    CMotorLens() = default;  // no lens

    // Identifies the lens: `describedByCamera` for a camera that reports the
    // lens's limits itself, else the lens is known by its name. With
    // resetPositions the positions start at 0.
    void InitInfo(LensPort& port, bool describedByCamera, bool resetPositions);
    // Takes the lens positions from the camera and sends them back in the
    // lens's scale.
    void InitParameters(LensPort& port);
    // A described lens: its zoom and aperture as the camera reports them now.
    void UpdatePosition(LensPort& port);
    // The zoom position, read from the camera under the port lock for a described lens.
    int32_t UpdateZoomPos(LensPort& port);
    // 1 when the lens identified again has other limits (they are kept); else 0.
    uint32_t HasChanged(LensPort& port);
    // 0 no lens, 1 described, 2 named without usable limits, 3 named.
    uint32_t LensFlags() const;
    // The camera parameter values of the current positions.
    uint32_t FocusReg() const;
    uint32_t ApertureReg() const;
    uint32_t ZoomReg() const;
    // The limits as the public record gives them.
    void WriteConfig(const _LENS_CFG* cfg);
    void ReadConfig(_LENS_CFG* cfg) const;

    // 17 words in this order; the parameter code reads them by position.
    int32_t m_nKind = 0;  // 0 no lens, 1 named without usable limits, 2 described by the camera, 3 named
    int32_t m_nFocus = 0, m_nAperture = 0, m_nZoom = 0;  // positions
    int32_t m_nId1 = 0, m_nId2 = 0;
    int32_t m_nFocusMin = 0, m_nFocusMax = 0, m_nFocusScale = 0;
    int32_t m_nFNumberMin = 0, m_nFNumberMax = 0;                          // f-numbers x 100
    int32_t m_nApertureMin = 0, m_nApertureMax = 0, m_nApertureScale = 0;  // 1/8-stop register units
    int32_t m_nFocalMin = 0, m_nFocalMax = 0, m_nZoomScale = 0;            // focal lengths in mm

private:
    void TakePosition(const char* reply);
};
