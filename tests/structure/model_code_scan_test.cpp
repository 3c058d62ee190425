// The model-code scanner on planted sources: each kind of naming is found on
// its line, and what reads the resolved traits, or names a model only in a
// comment or a message, is left alone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/structure/model_code_scan.h"

namespace {

using structure::Finding;
using structure::ScanModelCodes;

// The kinds part of a finding: "model code (compare, set): ..." -> "compare, set".
std::string Kinds(const Finding& f) {
    const size_t open = f.what.find('(');
    const size_t close = f.what.find(')');
    return f.what.substr(open + 1, close - open - 1);
}

struct Planted {
    const char* source;
    int line;           // the line it must be reported on
    const char* kinds;  // what the finding names
};

constexpr Planted kPlanted[] = {
    // A model compared with a number, either side, every operator.
    {"if (m_Id.m_nModelCode == 21) return;", 1, "compare"},
    {"if (21 == id.model) Start();", 1, "compare"},
    {"const bool newer = cam.Model() >= 0x10;", 1, "compare"},
    {"if (id.subModel > 2u && ok) {}", 1, "compare"},
    {"bool few = wModel != 3;", 1, "compare"},
    {"bool old = nModel <= 1'000;", 1, "compare"},
    {"bool p = 12 < SubModel() || 5 > MODEL_CODE;", 1, "compare"},
    {"int a = 0;\nif (a &&\n    model < 9) {}", 3, "compare"},
    // A case of a switch on a model, also inside a block of the switch.
    {"switch (m_Id.m_nModelCode) {\ncase kFirst: break;\ncase 9:\n    break;\n}", 3, "case"},
    {"switch (cam.id.model & 0xFF) {\ndefault: { if (x) {\n} }\ncase 0x21: break;\n}", 4, "case"},
    // Sets of codes.
    {"bool plain = true;\nconstexpr uint64_t kNoChecksum = Models({19});", 2, "set"},
    {"constexpr uint32_t kWideModel[] = {12, 13};", 1, "constant, set"},
    {"static const std::array<uint8_t, 2> textModels{12, 13};", 1, "set"},
    {"Rule r{\n    .models = {3, 4, 5},\n};", 2, "set"},
    // Rows keyed by a model.
    {"constexpr Row kRows[] = {\n    {.model = 9, .subMin = 3},\n};", 2, "row"},
    {"{.subModel = 2, .x = 1}", 1, "row"},
    {"{.modelCode = 0x15}", 1, "row"},
    {"{.nModel = 5}", 1, "row"},
    // Constants named after a model.
    {"constexpr uint32_t kJ6Model = 21;", 1, "constant"},
    {"constexpr int kModelQv7 = 8;", 1, "constant"},
    {"enum : uint32_t { kTrmhModel = 43 };", 1, "constant"},
    {"#define kJ6ModelCode 21", 1, "constant"},
    {"constexpr uint32_t kFastSubModel{3};", 1, "constant"},
    {"constexpr uint16_t kLastPlainModelNumber = 14;", 1, "constant"},
};

TEST(ModelCodeScan, FindsEveryKindOfPlantedModelCodeOnItsLine) {
    for (const Planted& p : kPlanted) {
        const std::vector<Finding> found = ScanModelCodes("driver/planted.cpp", p.source);
        ASSERT_EQ(found.size(), 1u) << p.source << "\n" << structure::Report(found);
        EXPECT_EQ(found[0].file, "driver/planted.cpp");
        EXPECT_EQ(found[0].line, p.line) << p.source;
        EXPECT_EQ(Kinds(found[0]), p.kinds) << p.source;
    }
}

TEST(ModelCodeScan, ReportsEachLineOnceWithTheSourceText) {
    const std::vector<Finding> found = ScanModelCodes("ports/x.cpp",
                                                      "bool a = model == 3 || model == 4;\n"
                                                      "constexpr uint32_t kJ6Model = 21;  // the J6\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(structure::ToString(found[0]), "ports/x.cpp:1: model code (compare): bool a = model == 3 || model == 4;");
    EXPECT_EQ(found[1].line, 2);
}

// What reads the traits, or names a model outside code, is no model code.
constexpr const char* kClean[] = {
    "// if (model == 21) return;",
    "/* {.model = 9},\n   kJ6Model = 21 */ int x = 0;",
    "Trace(\"model == 21\");",
    "const char* s = R\"(model == 5 .model = 3)\";",
    "const char c = '\\''; if (model == kJ6) {}",
    "if (traits.group == ModelGroup::J) {}",
    "if (modelCount > 3 && models.size() == 2) {}",
    "constexpr uint32_t kModelCount = 42;",
    "static_assert(std::size(kModelTable) == kModelCount);",
    "switch (traits.roiFamily) {\ncase 3: break;\n}",
    "switch (model) {\ncase kFirst: { switch (mode) {\ncase 2: break;\n} }\n}\nswitch (mode) {\ncase 4: break;\n}",
    "if (model == 2.5) {}",
    "uint32_t m_nModelCode{0};",
    "const uint32_t n = 1'000'000; if (n > 3) {}",
    "return row.model == code;",
    "auto rows = ModelRows({kFirst, kSecond});",
};

TEST(ModelCodeScan, LeavesCodeThatReadsTheTraitsOrOnlyMentionsAModel) {
    for (const char* source : kClean) {
        const std::vector<Finding> found = ScanModelCodes("camera/clean.cpp", source);
        EXPECT_TRUE(found.empty()) << source << "\n" << structure::Report(found);
    }
}

TEST(ModelCodeScan, OnlyTheModelTableAndTheTestsMayNameCodes) {
    EXPECT_TRUE(structure::MayNameModelCodes("camera/models/model_table.h"));
    EXPECT_TRUE(structure::MayNameModelCodes("tests/camera/model_table_test.cpp"));
    EXPECT_FALSE(structure::MayNameModelCodes("camera/frame_size.cpp"));
    EXPECT_FALSE(structure::MayNameModelCodes("driver/camera_object/orv_camera.cpp"));
    EXPECT_FALSE(structure::MayNameModelCodes("ports/common/tests.cpp"));
}

}  // namespace
