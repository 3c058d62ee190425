// The camera object's tone table and colour matrix: rebuilt from its current
// settings whole (16-bit grey output included), published only under the port
// lock the settings write holds, and its white-balance matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

#include "QvImageFilters.h"
#include "tests/support/camera_object_fixture.h"
#include "tests/support/neutral_colour.h"

namespace {

using qvtest::CameraObjectFixture;

constexpr uint32_t kColourZ9 = 27, kColourBn = 16, kColourW7 = 46;

// Neutral colour settings at pixel depth `depth`, but the gamma 2.0.
void SetGammaTwo(CameraObjectFixture& f, uint32_t depth) {
    qvtest::SetNeutralColour(f.Settings(), depth);
    f.Settings().wGamma = 20;
}

// 16-bit grey output: all 65536 entries follow the curve (the sanitizer tree
// checks that nothing is written beyond the table).
TEST(CameraColourMember, SixteenBitGreyFillsTheWholeTable) {
    CameraObjectFixture f(kColourZ9, 64, 32);
    SetGammaTwo(f, 16);
    f.cam.InitMatrixTables();
    const uint16_t* tone = f.cam.m_Imaging.m_anToneTable;
    EXPECT_EQ(tone[0], 0);
    EXPECT_EQ(tone[64], 2047);      // 65535 x sqrt(64 / 65535) = 2047.99
    EXPECT_EQ(tone[16384], 32767);  // 65535 x sqrt(1 / 4) = 32767.75
    EXPECT_EQ(tone[65535], 65535);
    const double* m = f.cam.m_Imaging.m_adColorMatrix;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], i % 4 == 0 && i < 9 ? 1.0 : 0.0) << i;
}

// The index table and the identity matrix without offsets.
void ExpectNeutralTables(const CameraObjectFixture& f) {
    const uint16_t* tone = f.cam.m_Imaging.m_anToneTable;
    size_t wrong = 0;
    for (size_t i = 0; i < kToneTableEntries; ++i) wrong += tone[i] != i ? 1 : 0;
    EXPECT_EQ(wrong, 0u);
    const double* m = f.cam.m_Imaging.m_adColorMatrix;
    for (int i = 0; i < 12; ++i) EXPECT_EQ(m[i], i % 4 == 0 && i < 9 ? 1.0 : 0.0) << i;
}

// A camera object whose settings were never written builds frames with neutral
// tables, not with a table of zeros that would black them out.
TEST(CameraColourMember, ANewObjectHoldsNeutralTables) {
    CameraObjectFixture f(kColourW7, 64, 32);
    ExpectNeutralTables(f);
}

// Every rebuild starts from neutral tables: settings that turn the adjustment
// off give the index and the identity again, whatever the tables held.
TEST(CameraColourMember, NeutralSettingsRestoreNeutralTables) {
    CameraObjectFixture f(kColourZ9, 64, 32);
    SetGammaTwo(f, 24);
    f.Settings().nHue = 300;
    f.cam.InitMatrixTables();
    EXPECT_EQ(f.cam.m_Imaging.m_anToneTable[64], 127);
    EXPECT_NE(f.cam.m_Imaging.m_adColorMatrix[0], 1.0);

    f.Settings().wGamma = 10;
    f.Settings().nHue = 180;
    std::fill(std::begin(f.cam.m_Imaging.m_adColorMatrix), std::end(f.cam.m_Imaging.m_adColorMatrix), 5.0);
    f.cam.InitMatrixTables();
    ExpectNeutralTables(f);
}

// The method forwards to the settings' white balance: a BN camera's neutral
// one becomes the default colour correction.
TEST(CameraColourMember, WhiteBalanceMatrixOfABnCamera) {
    CameraObjectFixture f(kColourBn, 64, 32);
    SetGammaTwo(f, 24);
    uint32_t out[9];
    f.cam.MakeWhiteBalanceMatrix(out);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(static_cast<int32_t>(out[i]), static_cast<int32_t>(g_KF_CCM_Default[i] * 65536)) << i;

    CameraObjectFixture z9(kColourZ9, 64, 32);
    z9.Settings().nWb12 = 0x1234;
    z9.Settings().nWb33 = 0x20000;
    z9.cam.MakeWhiteBalanceMatrix(out);
    EXPECT_EQ(out[1], 0x1234u);
    EXPECT_EQ(out[8], 0x20000u);
}

// The settings write rebuilds the tables inside its port lock: while another
// thread keeps the lock, the write gives up and the tables stay as they were;
// once it is free, the write publishes the new tables.
TEST(CameraColourMember, TablesChangeOnlyUnderThePortLock) {
    CameraObjectFixture f(kColourW7, 64, 32);
    SetGammaTwo(f, 24);
    f.fake.HoldLockElsewhere();
    EXPECT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_PORT);
    EXPECT_EQ(f.cam.m_Imaging.m_anToneTable[64], 64) << "rebuilt without the lock";
    f.fake.ReleaseLockElsewhere();

    ASSERT_EQ(f.cam.CameraWriteSettings(&f.Settings()), QV_ERR_NONE);
    EXPECT_EQ(f.cam.m_Imaging.m_anToneTable[64], 127);
    EXPECT_EQ(f.cam.m_Imaging.m_anToneTable[256], 256);
    EXPECT_EQ(f.fake.locks, f.fake.unlocks);
    EXPECT_FALSE(f.fake.Held());
}

}  // namespace
