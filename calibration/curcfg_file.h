// The CurCfg file as the driver reads it: through a form bounded by the
// driver's buffers, so a section whose buffers would not fit them is refused
// instead of overrunning them.
#pragma once

#include <cstdint>

// ReadCurCfgFile with the capacity of each of the caller's buffers: 0 when the
// section's bytes per buffer exceed it.
int ReadCurCfgSection(uint32_t serial, uint32_t model, uint32_t id, uint32_t* width, uint32_t* height,
                      void* const* buffers, uint32_t count, uint32_t bufferCapacity);
