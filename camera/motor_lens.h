// State of a motorised lens, a member of the camera object. The camera object
// only constructs and destroys it; the lens operations fill it.
#pragma once

class CMotorLens {
public:
    CMotorLens() = default;  // no lens
};
