// The port's error code and its description as QvGetHardwareError hands them
// out: never more than the size the public header names, the caller's text
// left alone for a code without a description.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "QvDriver.h"
#include "driver/qv_bodies.h"
#include "tests/camera/acquisition_port.h"
#include "tests/support/camera_object_fixture.h"

namespace {

TEST(HardwareError, TheLongestDescriptionFitsTheSizeTheHeaderNames) {
    qvtest::CameraObjectFixture fx(27, 64, 64);
    qvtest::AcquisitionPort port(fx.fake);
    fx.cam.SetPort(&port.Port());

    // Code 1006 has the longest description; a canary follows the caller's buffer.
    port.errorCode = PO_ERR_USB_INVALID_DEVICE;
    char text[QV_HARDWARE_ERROR_TEXT_BYTES + 8];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(api::HardwareError(fx.cam, text, 1, 0xFFFFFFFF), 1006u);
    EXPECT_STREQ(text, "USB - The device is not a valid High-Speed USB camera.");
    EXPECT_EQ(std::strlen(text) + 1, static_cast<size_t>(QV_HARDWARE_ERROR_TEXT_BYTES));
    for (size_t i = QV_HARDWARE_ERROR_TEXT_BYTES; i < sizeof text; ++i) EXPECT_EQ(text[i], '#') << i;

    // A code without a description leaves the text as it was.
    port.errorCode = 424242;
    std::strcpy(text, "kept");
    EXPECT_EQ(api::HardwareError(fx.cam, text, 1, 0xFFFFFFFF), 424242u);
    EXPECT_STREQ(text, "kept");
    fx.cam.SetPort(nullptr);
}

}  // namespace
