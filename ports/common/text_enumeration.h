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

namespace qvport {

// ---- the identity records of the text-protocol cameras ----
// These cameras keep no identity record: the transports build one from their
// queries, in the same shape.

// Clears the first byte of the record's texts.
void ClearVendorTexts(_VENDOR_INFO& info);
// The words that follow from the camera type (query 48): flash, no IRIG, the
// colour byte (type 2, monochrome, is stored as 0) and the words these cameras
// do not have.
void SetVendorTypeWords(_VENDOR_INFO& info, uint32_t cameraType, uint16_t minTime100ns);
// The words that follow from the model: clock and register words 0, the
// hardware revision.
void SetVendorModelWords(_VENDOR_INFO& info, uint32_t model);
// The record's size and tag.
void SetVendorTag(_VENDOR_INFO& info);

// How a transport's enumeration record differs.
struct TextEnumInfoRules {
    uint32_t sensorType;
    uint32_t bayerPattern;
    uint32_t defaultMinTimeNs;  // when the identity record gives no shortest time
    uint32_t capabilities;
};

// The enumeration record's words from the identity record `id`, and the
// address texts turned into words; the firmware words and the name are the
// transport's.
void FillTextEnumRecord(_QV_ENUMITEMEX& item, const _VENDOR_INFO& id, const TextEnumInfoRules& rules);

}  // namespace qvport
