// The operations of QvCalibrateNoiseReduction as an enumeration the driver's
// dispatches switch over: one value per line of the public list
// (include/QvNoiseReductionOps.def), so an operation added to the list fails
// the build (-Werror=switch) in every dispatch that does not handle it.
#pragma once

#include <cstdint>
#include <optional>

#include "QvTypes.h"

enum class NoiseReductionOp : uint32_t {
#define QV_NR_OPERATION(name, value) name = value,
#include "QvNoiseReductionOps.def"
#undef QV_NR_OPERATION
};

// The operation of an opcode; none for a code the list does not name.
constexpr std::optional<NoiseReductionOp> NoiseReductionOpOf(uint32_t opcode) {
    switch (opcode) {
#define QV_NR_OPERATION(name, value) case value:
#include "QvNoiseReductionOps.def"
#undef QV_NR_OPERATION
        return static_cast<NoiseReductionOp>(opcode);
    default: return std::nullopt;
    }
}
