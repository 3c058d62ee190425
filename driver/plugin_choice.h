// Which port plug-in serves an enumerated camera, chosen by its link and model.
#pragma once

#include <cstdint>

#include "QvDriver.h"

// The plug-in that opens the camera (loaded by its bare name).
const char* OpenPluginName(const _QV_ENUMITEMEX& record);

// The plug-in bound for a pre-configuration of the camera's network side.
const char* PreConfigPluginName(uint32_t modelCode, uint32_t interfaceType);

// The new families (the J, P and Z groups): the only cameras whose network
// side can be pre-configured when they are not on an Ethernet link.
bool IsNewFamilyModel(uint32_t modelCode);
