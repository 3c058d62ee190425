// The finishing steps a read-out chooses: the smoothing in place of the range
// filter (its unwritten border keeping the image's samples), the natural-output
// gate that leaves only turning, flipping and the lookup table, and which
// lookup table ends it. The defaults keep the full list as before.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "Pixform.h"
#include "imaging/readout/finishing_pipeline.h"
#include "tests/imaging/fake_readout_host.h"
#include "tests/support/neutral_colour.h"

namespace {

constexpr uint32_t kW = 6, kH = 5;

struct Finishing : ::testing::Test {
    qvtest::FakeReadOutHost host;
    _CAMERA_SETTINGS s{};
    std::vector<uint8_t> image = Ramp();
    std::vector<uint8_t> work = std::vector<uint8_t>(kW * kH * 6);

    Finishing() {
        ImgOpen(&host.handle);
        qvtest::SetNeutralColour(s, 8);
    }
    ~Finishing() override { ImgClose(host.handle); }

    // A grey 8-bit image whose every sample differs from its neighbours'
    // mean, so any smoothing shows.
    static std::vector<uint8_t> Ramp() {
        std::vector<uint8_t> v(kW * kH);
        for (uint32_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>((i * 37) % 200 + 20);
        return v;
    }
    void Finish(const FinishingSteps& steps = {}) {
        FinishImage(host, s, image.data(), kW, kH, 8, kIdentityColourMatrix, work, steps);
    }
};

TEST_F(Finishing, SmoothingOnlyWhereTheReadOutAsksForIt) {
    s.nGaussFlt = 2;
    // The range filter's list ignores the smoothing setting.
    Finish();
    EXPECT_EQ(image, Ramp());

    std::vector<uint8_t> smoothed = Ramp();
    ImgGaussian(host.handle, Ramp().data(), smoothed.data(), kW, kH, 8, 2);
    Finish({.noise = FinishNoise::Gaussian});
    EXPECT_EQ(image, smoothed) << "the outer rows and columns keep the image's samples";
    EXPECT_NE(image, Ramp());

    image = Ramp();
    s.nGaussFlt = 0;
    Finish({.noise = FinishNoise::Gaussian});
    EXPECT_EQ(image, Ramp()) << "no smoothing asked for";
}

TEST_F(Finishing, NaturalOutputGateLeavesTurningFlippingAndTable) {
    struct Case {
        const char* what;
        bool colourSensor;
        uint32_t depth;
        bool natural;
    };
    const Case cases[] = {
        {"grey sensor, 8 bits", false, 8, true},     {"grey sensor, 16 bits", false, 16, true},
        {"grey sensor, 24 bits", false, 24, false},  {"colour sensor, 8 bits", true, 8, false},
        {"colour sensor, 16 bits", true, 16, false}, {"colour sensor, 24 bits", true, 24, true},
    };
    for (const Case& c : cases) EXPECT_EQ(NaturalOutput(c.colourSensor, c.depth), c.natural) << c.what;

    // Brighter settings change the image only where the output is natural.
    s.nBrightness = 60;
    s.nRotAngle = 2;
    s.nLut = 1;
    Finish({.naturalOnly = true, .colourSensor = true});
    std::vector<uint8_t> turned = Ramp();
    ImgRotate(host.handle, kW, kH, 8, Ramp().data(), turned.data(), 180);
    EXPECT_EQ(image, turned) << "a colour sensor's 8-bit output is only turned";
    EXPECT_EQ(host.lutCalls, 1);

    image = Ramp();
    Finish({.naturalOnly = true, .colourSensor = false});
    EXPECT_NE(image, turned) << "a grey sensor's 8-bit output is brightened";
}

TEST_F(Finishing, LookupTableOfTheReadOut) {
    struct Case {
        const char* what;
        FinishLut lut;
        uint32_t expMode;
        int calls;
        bool raw;
    };
    const Case cases[] = {
        {"camera table", FinishLut::Camera, 0, 1, false},
        {"raw table", FinishLut::Raw, 1, 1, true},
        {"none", FinishLut::None, 0, 0, false},
        {"raw table, two-exposure mode", FinishLut::Raw, 2, 0, false},
    };
    for (const Case& c : cases) {
        host.lutCalls = 0;
        host.lutRaw = false;
        host.lutWidth = host.lutHeight = 0;
        s.nLut = 1;
        s.nExpMode = c.expMode;
        Finish({.lut = c.lut});
        EXPECT_EQ(host.lutCalls, c.calls) << c.what;
        EXPECT_EQ(host.lutRaw, c.raw) << c.what;
        if (c.calls != 0) {
            EXPECT_EQ(host.lutWidth, static_cast<int>(kW)) << c.what << ": width, then height";
            EXPECT_EQ(host.lutHeight, static_cast<int>(kH)) << c.what;
            EXPECT_EQ(host.lutBits, 8) << c.what;
        }
    }
}

}  // namespace
