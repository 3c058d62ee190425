// A test's own calibration files, in the HOME that ctest gives the test
// executable: removed before and after the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "QvCalibrationFiles.h"
#include "tests/support/cal_file_builder.h"

namespace caltest {

class CalFileTest : public ::testing::Test {
protected:
    const uint32_t serial = qvtest::TestSerial();
    qvtest::CalFilesOfSerial files{serial};
    const std::string camCfg = qvtest::CamCfgPath(serial);
    const std::string curCfg = qvtest::CurCfgPath(serial);
};

// Buffers of one type that a test hands to the file functions as void*.
template <class T>
struct Buffers {
    std::vector<std::vector<T>> data;
    std::vector<void*> pointers;

    // count buffers of elements each, all fill.
    Buffers(size_t count, size_t elements, T fill = T{}) : data(count, std::vector<T>(elements, fill)) { Point(); }
    // Buffers of the given contents.
    static Buffers Of(std::vector<std::vector<T>> values) { return Buffers(std::move(values)); }

    Buffers(const Buffers&) = delete;
    Buffers& operator=(const Buffers&) = delete;

    void* const* Get() const { return pointers.data(); }
    uint32_t Count() const { return static_cast<uint32_t>(data.size()); }

private:
    explicit Buffers(std::vector<std::vector<T>> values) : data(std::move(values)) { Point(); }
    void Point() {
        pointers.clear();
        for (auto& d : data) pointers.push_back(d.data());
    }
};

inline std::vector<uint8_t> BytesOf(const std::vector<uint16_t>& samples) { return qvtest::LE16(samples); }

inline std::vector<uint8_t> BytesOf(const std::vector<float>& values) {
    std::vector<uint8_t> bytes(values.size() * sizeof(float));
    memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

}  // namespace caltest
