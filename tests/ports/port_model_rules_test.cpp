// The model table's columns that the port plug-ins read, for every model code,
// against the lists of model codes the transports' rules give: the tone curve's
// gain word, the J transfer's sample bits, dark columns and merges, the P
// transfer's loss and checksum rules, which reported types each discovery
// lists, and the KF transport's sensor sizes and frame-size texts.
#include <gtest/gtest.h>

#include <set>

#include "camera/models/model_traits.h"

namespace {

constexpr uint32_t kCodesChecked = 60;  // every code of the table, and some beyond it

bool In(const std::set<uint32_t>& codes, uint32_t model) { return codes.count(model) != 0; }

TEST(PortModelRules, ToneGainByTheFirstRuleThatApplies) {
    for (uint32_t model = 0; model < kCodesChecked; ++model)
        for (uint32_t variant : {0u, 1u, 2u}) {
            ToneGain expected = ToneGain::AsSet;
            if (model == 11 && variant == 0)
                expected = ToneGain::Zero;
            else if (In({9, 10, 11, 21, 22, 24, 26}, model))
                expected = ToneGain::ExtraStepAbove230MHz;
            else if (In({28, 32}, model))
                expected = ToneGain::ExtraStepAbove200MHz;
            else if (In({30, 31, 34, 35, 36}, model))
                expected = ToneGain::ZeroAbove170WithReg1111Clear;
            else if (In({27, 38}, model))
                expected = ToneGain::Zero;
            EXPECT_EQ(ResolveCameraTraits({.model = model, .sensorVariant = variant}).toneGain, expected)
                << "code " << model << " variant " << variant;
        }
}

TEST(PortModelRules, JTransferSamplesDarkColumnsAndMerges) {
    for (uint32_t model = 0; model < kCodesChecked; ++model) {
        const ModelRow& row = ModelRowOf(model);
        EXPECT_EQ(row.jDarkColumns, In({10, 26}, model)) << "code " << model;
        EXPECT_EQ(row.jExpMode2Word, In({10, 26}, model)) << "code " << model;
        const uint32_t bits = In({9, 11}, model) ? 10 : model == 21 ? 12 : 0;
        EXPECT_EQ(row.jSampleBits, bits) << "code " << model;
        for (uint32_t subModel = 0; subModel < 8; ++subModel) {
            const CameraMerges merges = ResolveCameraTraits({.model = model, .subModel = subModel}).blocklessMerges;
            const bool frames = In({10, 22, 24}, model) || (model == 9 && (subModel == 1 || subModel == 2));
            const bool pairs = In({9, 10, 11, 22, 24}, model);
            EXPECT_EQ(merges == CameraMerges::PairsAndFrames, frames) << "code " << model << " sub-model " << subModel;
            EXPECT_EQ(merges != CameraMerges::None, pairs) << "code " << model << " sub-model " << subModel;
        }
    }
}

TEST(PortModelRules, PTransferLossAndChecksumRules) {
    for (uint32_t model = 0; model < kCodesChecked; ++model)
        for (uint32_t subModel = 0; subModel < 8; ++subModel) {
            const CameraTraits t = ResolveCameraTraits({.model = model, .subModel = subModel});
            // New generation: a loss switches the pipeline outside codes 27 to 45, and on 32.
            const bool lossRules = model < 27 || model > 45 || model == 32;
            EXPECT_EQ(t.group != ModelGroup::Z || t.zLossPipeline, lossRules) << "code " << model;
            EXPECT_EQ(t.lossDropsOverlay, In({19, 23, 25}, model) || (model == 18 && subModel > 2))
                << "code " << model << " sub-model " << subModel;
            EXPECT_EQ(t.noColumnChecksums, model == 19) << "code " << model;
        }
}

TEST(PortModelRules, DiscoveryListsOfTheReportedTypes) {
    for (uint32_t type = 0; type < kCodesChecked; ++type) {
        DiscoveryList expected = DiscoveryList::NotListed;
        if (In({9, 10, 11, 21, 26}, type))
            expected = DiscoveryList::J;
        else if (type >= 18 && type <= 20)
            expected = DiscoveryList::P;
        else if (type >= 27 && type <= 46)
            expected = DiscoveryList::PWithLinkKind;  // the reply's link kind may say the 10/100 link
        EXPECT_EQ(ModelRowOf(type).discovery, expected) << "type " << type;
    }
}

TEST(PortModelRules, KfSensorSizeAndFrameSizeEnding) {
    for (uint32_t model = 0; model < kCodesChecked; ++model) {
        const ModelRow& row = ModelRowOf(model);
        const KfSensorSize expected = model == 13   ? KfSensorSize{752, 1128}
                                      : model == 14 ? KfSensorSize{752, 564}
                                                    : KfSensorSize{1504, 1128};
        EXPECT_EQ(row.kfSensorSize, expected) << "code " << model;
        EXPECT_EQ(row.kfFrameSizeFlag, model == 12) << "code " << model;
    }
}

}  // namespace
