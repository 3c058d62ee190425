// The list a text-protocol transport (KF, BN) makes of the cameras discovery
// found: one record per camera not yet in the caller's list, numbered after the
// caller's own records, each completed by the transport's identity queries.
#pragma once

#include <cstdint>
#include <functional>

#include "QvPort.h"

namespace qvport {

// What a transport writes into each of its records.
struct TextEnumerationIds {
    uint32_t idBase;   // camera id = idBase + the record's position
    uint32_t cmdPort;  // the camera's command port
};

// Completes a new record of the camera `found` lists: the transport aims at the
// camera and asks it (GetEnumInfo). A camera whose identity cannot be read is
// listed with what it has so far.
using TextCameraIdentify = std::function<void(const _QV_ENUMITEMEX& found, _QV_ENUMITEMEX& record)>;

// `list` holds *total records, the first `existing` the caller's own; `found`
// holds the `count` records discovery made. Cameras the caller lists already
// (same address) are skipped; when the list is full the rest are not listed.
// *total becomes the number of records in use.
void FillTextEnumeration(_QV_ENUMITEMEX* list, uint32_t* total, uint32_t existing, const _QV_ENUMITEMEX* found,
                         uint32_t count, const TextEnumerationIds& ids, const TextCameraIdentify& identify);

}  // namespace qvport
