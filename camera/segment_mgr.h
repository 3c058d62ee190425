// The recorder disk's segment table, a member of the camera object. The camera
// object only constructs and destroys it; the recorder-disk operations fill it.
#pragma once

class CSegmentMgr {
public:
    CSegmentMgr() = default;  // an empty table
};
