// What the public header's "Threads." paragraph tells an application of the
// calls it may make from inside a callback, against the function list's own
// hold kinds (driver/qv_functions.def): each function with a camera handle is
// named in the one list its kind puts it in, so that a function added, or one
// whose kind changes, fails here until the header says what it does.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

enum class CallKind { NO_HANDLE, CAMERA, CAMERA_OR_NULL, CLOSING, READS, WRITES, RECORDING_READS, RECORDING_WRITES };

struct FunctionKind {
    const char* name;
    CallKind kind;
};

constexpr FunctionKind kFunctionKinds[] = {
#define QV_FUNCTION(name, result, params, handle, refused, record, body, trace) {#name, CallKind::handle},
#include "driver/qv_functions.def"
#undef QV_FUNCTION
};

// The one function with a handle of its own kind that takes the settings
// alone inside its body (api::CalibrateNoiseReduction), but for its abort.
constexpr char kHoldsInItsBody[] = "QvCalibrateNoiseReduction";

// A list of the paragraph: the words that lead into it (the names follow the
// first colon from there, up to the first semicolon or full stop) and the
// kinds whose functions it names.
struct HeaderList {
    const char* lead;
    std::set<CallKind> kinds;
    bool withBodyHold;  // names kHoldsInItsBody too
};

const HeaderList kHeaderLists[] = {
    {"goes on and sees the settings as the operation has them", {CallKind::READS, CallKind::RECORDING_READS}, false},
    {"goes on, as it takes no hold of the settings", {CallKind::CAMERA, CallKind::CAMERA_OR_NULL}, false},
    {"answers QV_ERR_BUSY at once", {CallKind::WRITES, CallKind::RECORDING_WRITES}, true},
};

// The "Threads." paragraph of the header, its comment marks taken off and its
// lines joined by spaces.
std::string ThreadsParagraph() {
    std::ifstream in(QV_DRIVER_HEADER);
    std::string line, text;
    bool inside = false;
    while (std::getline(in, line)) {
        const size_t start = line.find_first_not_of(" *");
        const std::string words = start == std::string::npos ? "" : line.substr(start);
        if (words.rfind("Threads.", 0) == 0) inside = true;
        if (!inside) continue;
        if (words.empty()) break;
        text += words + " ";
    }
    return text;
}

std::vector<std::string> NamesIn(const std::string& text) {
    static const std::regex kName(R"(\bQv[A-Za-z0-9]+)");
    std::vector<std::string> names;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), kName); it != std::sregex_iterator(); ++it)
        names.push_back(it->str());
    return names;
}

TEST(CallbackCallsText, EachFunctionWithAHandleIsInTheListOfItsKind) {
    // The function that holds in its body takes no hold before it, so that
    // its abort reaches an operation in progress.
    std::map<std::string, CallKind> kinds;
    for (const FunctionKind& f : kFunctionKinds) kinds[f.name] = f.kind;
    ASSERT_EQ(kinds.count(kHoldsInItsBody), 1u);
    EXPECT_EQ(kinds[kHoldsInItsBody], CallKind::CAMERA);

    const std::string paragraph = ThreadsParagraph();
    ASSERT_FALSE(paragraph.empty()) << QV_DRIVER_HEADER;
    for (const HeaderList& list : kHeaderLists) {
        SCOPED_TRACE(list.lead);
        const size_t lead = paragraph.find(list.lead);
        ASSERT_NE(lead, std::string::npos);
        const size_t colon = paragraph.find(':', lead);
        ASSERT_NE(colon, std::string::npos);
        const size_t end = paragraph.find_first_of(";.", colon);
        ASSERT_NE(end, std::string::npos);
        const std::vector<std::string> named = NamesIn(paragraph.substr(colon, end - colon));
        const std::set<std::string> namedOnce(named.begin(), named.end());
        EXPECT_EQ(namedOnce.size(), named.size()) << "a function named twice";

        std::set<std::string> expected;
        for (const FunctionKind& f : kFunctionKinds)
            if (list.kinds.count(f.kind) != 0) expected.insert(f.name);
        if (list.withBodyHold) expected.insert(kHoldsInItsBody);
        EXPECT_EQ(namedOnce, expected);
    }
}

// Closing needs the camera no call holds: from a callback, which holds its own
// camera, the close of that camera is refused.
TEST(CallbackCallsText, TheCloseOfTheCallbacksOwnCameraIsBusyFromAnyCallback) {
    const std::string paragraph = ThreadsParagraph();
    int closing = 0;
    for (const FunctionKind& f : kFunctionKinds) {
        if (f.kind != CallKind::CLOSING) continue;
        ++closing;
        const std::string said =
            std::string("From any of these callbacks, ") + f.name + " of the callback's own camera answers QV_ERR_BUSY";
        EXPECT_NE(paragraph.find(said), std::string::npos) << said;
    }
    EXPECT_EQ(closing, 1);
}

}  // namespace
