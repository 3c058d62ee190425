// A port that answers parameter reads from a table and logs every read, for the
// computations that read a few port parameters.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "camera/camera_view.h"

namespace qvtest {

struct FakePortParams {
    std::map<uint32_t, uint32_t> values;  // ids not listed fail
    std::vector<uint32_t> reads;

    CameraPortParams Bind() { return {.context = this, .get = &Get}; }

    static int32_t Get(void* context, uint32_t id, uint32_t* value) {
        auto* self = static_cast<FakePortParams*>(context);
        self->reads.push_back(id);
        const auto it = self->values.find(id);
        if (it == self->values.end()) return 1;
        *value = it->second;
        return 0;
    }
};

}  // namespace qvtest
