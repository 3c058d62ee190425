// Completing uploaded multi-point buffers before a save: which cameras
// replicate, the copies of each kind (pairs of reference frames, triples of
// parameter planes, polynomial planes), each set landing where the camera reads
// it, and the copies carried out only between allocated slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <span>
#include <vector>

#include "calibration/calibration_replication.h"
#include "tests/camera/camera_fixture.h"

namespace {

struct ReplicatingCamera {
    qvtest::CameraFixture fixture;
    uint32_t procLevel = 0;
    ReplicatingCamera(uint32_t code, uint32_t firmware, uint32_t procLevelOfIt, uint32_t subModel = 0) {
        fixture.id.modelCode = code;
        fixture.id.firmware = firmware;
        fixture.id.subModel = subModel;
        procLevel = procLevelOfIt;
    }
    std::vector<SlotCopy> Schedule(ApplicationBuffer kind) const {
        const CameraView view = fixture.View();
        return UploadReplication(CalibrationView{view, procLevel}, kind);
    }
    bool Replicates() const {
        const CameraView view = fixture.View();
        return ReplicatesUploads(CalibrationView{view, procLevel});
    }
};

// Slot i of the bank holds `samples` samples of value i + 1 for the first
// `uploaded` slots (what the application sent), 0 after; `allocated` slots.
constexpr size_t kReplicaSamples = 8;

void UploadReferences(CalibrationStore& store, uint32_t allocated, uint32_t uploaded) {
    for (uint32_t i = 0; i < allocated; ++i) {
        ASSERT_TRUE(store.m_apRefBuf[i].Allocate(kReplicaSamples));
        if (i < uploaded)
            for (uint16_t& s : store.m_apRefBuf[i].Span()) s = static_cast<uint16_t>(i + 1);
    }
}

void UploadPlanes(CalibrationStore& store, uint32_t allocated, uint32_t uploaded) {
    for (uint32_t i = 0; i < allocated; ++i) {
        ASSERT_TRUE(store.m_apMultiPscBuf[i].Allocate(kReplicaSamples));
        if (i < uploaded)
            for (float& s : store.m_apMultiPscBuf[i].Span()) s = static_cast<float>(i + 1);
    }
}

// The value every sample of each slot holds (-1 for a slot of mixed values).
std::vector<int> ReferenceValues(const CalibrationStore& store, uint32_t count) {
    std::vector<int> values;
    for (uint32_t i = 0; i < count; ++i) {
        const auto span = store.m_apRefBuf[i].Span();
        int value = span.empty() ? -2 : span[0];
        for (uint16_t s : span)
            if (s != span[0]) value = -1;
        values.push_back(value);
    }
    return values;
}

std::vector<int> PlaneValues(const CalibrationStore& store, uint32_t count) {
    std::vector<int> values;
    for (uint32_t i = 0; i < count; ++i) {
        const auto span = store.m_apMultiPscBuf[i].Span();
        int value = span.empty() ? -2 : static_cast<int>(span[0]);
        for (float s : span)
            if (s != span[0]) value = -1;
        values.push_back(value);
    }
    return values;
}

std::vector<SlotCopy> Announced(const std::vector<SlotCopy>& copies) {
    std::vector<SlotCopy> announced;
    for (const SlotCopy& c : copies)
        if (c.announced) announced.push_back(c);
    return announced;
}

// The slot values once `bands` bands of `setsPerBand` sets of `setSize` slots
// each hold copies of the application's set of their band.
std::vector<int> BandValues(int bands, int setsPerBand, int setSize) {
    std::vector<int> values;
    for (int band = 0; band < bands; ++band)
        for (int set = 0; set < setsPerBand; ++set)
            for (int j = 1; j <= setSize; ++j) values.push_back(setSize * band + j);
    return values;
}

// Replicates on a bank of `allocated` slots of which the first `uploaded`
// came from the application; the values of the first `count` slots after.
std::vector<int> Replicated(std::span<const SlotCopy> copies, ApplicationBuffer kind, uint32_t allocated,
                            uint32_t uploaded, uint32_t count) {
    CalibrationStore store;
    if (kind == ApplicationBuffer::References) {
        UploadReferences(store, allocated, uploaded);
        ReplicateSlots(store, kind, copies);
        return ReferenceValues(store, count);
    }
    UploadPlanes(store, allocated, uploaded);
    ReplicateSlots(store, kind, copies);
    return PlaneValues(store, count);
}

TEST(UploadReplication, CamerasOfTheGroupedLineFromFirmware147) {
    EXPECT_FALSE(ReplicatingCamera(33, 146, 1).Replicates());
    EXPECT_TRUE(ReplicatingCamera(33, 147, 1).Replicates());
    for (uint32_t code : {19u, 23u, 25u, 28u, 32u, 33u, 40u})
        EXPECT_TRUE(ReplicatingCamera(code, 150, 0).Replicates()) << code;
    EXPECT_TRUE(ReplicatingCamera(18, 150, 0, 3).Replicates());
    EXPECT_FALSE(ReplicatingCamera(18, 150, 0, 2).Replicates());
    for (uint32_t code : {9u, 10u, 20u, 21u, 22u, 24u, 26u, 27u, 29u, 30u, 31u, 37u, 42u, 46u})
        EXPECT_FALSE(ReplicatingCamera(code, 200, 1).Replicates()) << code;

    // Nothing to copy for backgrounds, nor for cameras that do not replicate.
    EXPECT_TRUE(ReplicatingCamera(33, 180, 1).Schedule(ApplicationBuffer::Background).empty());
    for (ApplicationBuffer kind :
         {ApplicationBuffer::References, ApplicationBuffer::Parameters, ApplicationBuffer::Polynomial}) {
        EXPECT_TRUE(ReplicatingCamera(33, 146, 1).Schedule(kind).empty());
        EXPECT_TRUE(ReplicatingCamera(22, 200, 1).Schedule(kind).empty());
    }
}

TEST(UploadReplication, BandsOfFivePairsAtFirmware180WithProcessing) {
    // Code 33, firmware 180, processing level 1: 15 groups. Pair 1 goes to
    // buffers 10 and 11, pair 2 to 20 and 21; then buffers 2-9 are filled from
    // 0-1, 12-19 from 10-11 and 22-29 from 20-21.
    const std::vector<SlotCopy> copies = ReplicatingCamera(33, 180, 1).Schedule(ApplicationBuffer::References);
    std::vector<int> expected = BandValues(3, 5, 2);
    expected.push_back(0);  // past the bands nothing is written
    EXPECT_EQ(Replicated(copies, ApplicationBuffer::References, 45, 6, 31), expected);

    // The copies within a band are the announced ones, in band order.
    std::vector<SlotCopy> within;
    for (uint32_t band : {0u, 10u, 20u})
        for (uint32_t k = 1; k < 5; ++k) {
            within.push_back({band, band + 2 * k, true});
            within.push_back({band + 1, band + 2 * k + 1, true});
        }
    EXPECT_EQ(Announced(copies), within);
    // The two that open bands 1 and 2 are not announced.
    std::set<std::pair<uint32_t, uint32_t>> opening;
    for (const SlotCopy& c : copies)
        if (!c.announced) opening.insert({c.from, c.to});
    EXPECT_EQ(opening, (std::set<std::pair<uint32_t, uint32_t>>{{2, 10}, {3, 11}, {4, 20}, {5, 21}}));
}

TEST(UploadReplication, BandsOfTwoPairsFromFirmware192KeepEverySet) {
    // 14 groups as 7 bands of 2 pairs: band b takes the application's pair b,
    // twice. Pair b lies in slots 2b, 2b + 1, below band b's first slot 4b:
    // moved from the highest band down, no pair is overwritten before it moves.
    for (uint32_t code : {28u, 32u, 33u, 40u}) {
        const std::vector<SlotCopy> copies = ReplicatingCamera(code, 192, 1).Schedule(ApplicationBuffer::References);
        EXPECT_EQ(Replicated(copies, ApplicationBuffer::References, 42, 14, 28), BandValues(7, 2, 2)) << code;

        std::vector<SlotCopy> within;
        for (uint32_t band = 0; band < 7; ++band) {
            within.push_back({4 * band, 4 * band + 2, true});
            within.push_back({4 * band + 1, 4 * band + 3, true});
        }
        EXPECT_EQ(Announced(copies), within) << code;
    }
}

TEST(UploadReplication, BandsOfTriples) {
    // Firmware 180: 3 bands of 5 triples, stride 15.
    const std::vector<SlotCopy> fifteen = ReplicatingCamera(33, 180, 1).Schedule(ApplicationBuffer::Parameters);
    EXPECT_EQ(Replicated(fifteen, ApplicationBuffer::Parameters, 45, 9, 45), BandValues(3, 5, 3));
    EXPECT_EQ(Announced(fifteen).size(), 3u * 4 * 3);
    EXPECT_EQ(Announced(fifteen).front(), (SlotCopy{0, 3, true}));
    EXPECT_EQ(Announced(fifteen).back(), (SlotCopy{32, 44, true}));
    // Firmware 195: 7 bands of 2 triples, stride 6.
    const std::vector<SlotCopy> fourteen = ReplicatingCamera(40, 195, 2).Schedule(ApplicationBuffer::Parameters);
    EXPECT_EQ(Replicated(fourteen, ApplicationBuffer::Parameters, 42, 21, 42), BandValues(7, 2, 3));
}

TEST(UploadReplication, WithoutBandsTheFirstSetsAreRepeated) {
    struct Case {
        const char* what;
        ReplicatingCamera camera;
        ApplicationBuffer kind;
        uint32_t uploaded;
        std::vector<int> expected;  // values of the first slots afterwards
    };
    // clang-format off
    const std::vector<Case> cases = {
        // With processing: buffers 0 and 1 into 2-3, 4-5, 6-7, 8-9.
        {"Z4 up to firmware 176, processing", ReplicatingCamera(33, 176, 1), ApplicationBuffer::References, 2,
         {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 0}},
        {"P4, processing", ReplicatingCamera(19, 150, 1, 1), ApplicationBuffer::References, 2,
         {1, 2, 1, 2, 1, 2, 1, 2, 1, 2, 0}},
        // Triples 0-2 into 3-5, 6-8, 9-11, 12-14.
        {"P4 triples, processing", ReplicatingCamera(23, 150, 1), ApplicationBuffer::Parameters, 3,
         {1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 1, 2, 3, 0}},
        // Without processing: buffers 0-3 into 4-7, 8-11, 12-15, 16-19.
        {"Z4 at firmware 180, no processing", ReplicatingCamera(33, 180, 0), ApplicationBuffer::References, 4,
         {1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 1, 2, 3, 4, 0}},
        // Buffers 0-5 into 6-11, 12-17, 18-23, 24-29.
        {"triples, no processing", ReplicatingCamera(25, 150, 0), ApplicationBuffer::Parameters, 6,
         {1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 1, 2, 3, 4, 5, 6, 0}},
    };
    // clang-format on
    for (const Case& c : cases) {
        const std::vector<SlotCopy> copies = c.camera.Schedule(c.kind);
        EXPECT_TRUE(Announced(copies).empty()) << c.what;
        EXPECT_EQ(Replicated(copies, c.kind, 40, c.uploaded, static_cast<uint32_t>(c.expected.size())), c.expected)
            << c.what;
    }
}

TEST(UploadReplication, PolynomialGroupsReachPlane55) {
    const std::vector<SlotCopy> copies = ReplicatingCamera(28, 150, 0).Schedule(ApplicationBuffer::Polynomial);
    std::vector<SlotCopy> expected;
    for (uint32_t k = 0; k <= 6; ++k)
        for (uint32_t j = 0; j < 4; ++j) expected.push_back({8 * k + j, 8 * k + 4 + j, true});
    EXPECT_EQ(copies, expected);
    EXPECT_EQ(copies.back().to, 55u);
}

TEST(UploadReplication, CopiesStayWithinTheAllocatedSlots) {
    // Z4 at firmware 147-176 keeps 10 groups (5 with processing): 40 (20)
    // polynomial planes, while the schedule reaches plane 55.
    for (uint32_t allocated : {40u, 20u}) {
        const std::vector<SlotCopy> copies = ReplicatingCamera(33, 150, 0).Schedule(ApplicationBuffer::Polynomial);
        CalibrationStore store;
        UploadPlanes(store, allocated, allocated);
        const std::vector<SlotCopy> made = ReplicateSlots(store, ApplicationBuffer::Polynomial, copies);
        ASSERT_EQ(made.size(), allocated / 8 * 4) << allocated;  // the groups of 8 inside the planes
        for (const SlotCopy& c : made) EXPECT_LT(c.to, allocated);
        std::vector<int> expected;
        for (uint32_t i = 0; i < allocated; ++i) expected.push_back(static_cast<int>((i % 8 < 4 ? i : i - 4) + 1));
        EXPECT_EQ(PlaneValues(store, allocated), expected) << allocated;
        for (uint32_t i = allocated; i < kMultiPointSlots; ++i) EXPECT_TRUE(store.m_apMultiPscBuf[i].Empty());
    }

    // Reference pairs into a bank of 6 slots: the copies to 6-9 are skipped.
    CalibrationStore store;
    UploadReferences(store, 6, 2);
    const std::vector<SlotCopy> made = ReplicateSlots(
        store, ApplicationBuffer::References, ReplicatingCamera(19, 150, 1, 1).Schedule(ApplicationBuffer::References));
    EXPECT_EQ(made.size(), 4u);
    EXPECT_EQ(ReferenceValues(store, 7), (std::vector<int>{1, 2, 1, 2, 1, 2, -2}));

    // Slots of different sizes: only what both hold is copied.
    CalibrationStore mixed;
    ASSERT_TRUE(mixed.m_apRefBuf[0].Allocate(4));
    ASSERT_TRUE(mixed.m_apRefBuf[1].Allocate(2));
    ASSERT_TRUE(mixed.m_apRefBuf[2].Allocate(6));
    for (uint16_t& s : mixed.m_apRefBuf[0].Span()) s = 7;
    const SlotCopy both[] = {{0, 1, false}, {0, 2, false}};
    EXPECT_EQ(ReplicateSlots(mixed, ApplicationBuffer::References, both).size(), 2u);
    EXPECT_EQ(std::vector<uint16_t>(mixed.m_apRefBuf[1].Span().begin(), mixed.m_apRefBuf[1].Span().end()),
              (std::vector<uint16_t>{7, 7}));
    EXPECT_EQ(std::vector<uint16_t>(mixed.m_apRefBuf[2].Span().begin(), mixed.m_apRefBuf[2].Span().end()),
              (std::vector<uint16_t>{7, 7, 7, 7, 0, 0}));
}

}  // namespace
