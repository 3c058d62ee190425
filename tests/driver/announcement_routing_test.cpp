// Routing of announcements: the driver's list from camera address to the
// application's callback, the address read from a text, the receiver every
// Ethernet camera's port calls, and the texts the driver announces itself.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "driver/callback_manager.h"
#include "driver/camera_object/orv_camera.h"

namespace {

constexpr uint32_t Key(uint32_t a, uint32_t b, uint32_t c, uint32_t d) { return a << 24 | b << 16 | c << 8 | d; }

// Serves as the callback's context and keeps its own copy of each text, so the checks do not
// depend on the caller's buffer still being there.
struct Heard {
    std::vector<std::string> texts;
    static void Record(void* context, char* text) { static_cast<Heard*>(context)->texts.emplace_back(text); }
};

TEST(AnnouncementRouting, AddressOfAText) {
    // Each part keeps its low eight bits, so 300 becomes 44 and 256 becomes 0. Empty parts are
    // skipped, a part ends at its first character that is no digit ("20x" reads as 20), missing
    // parts count as 0 and anything after the fourth is ignored.
    struct Case {
        const char* text;
        uint32_t key;
    };
    // clang-format off
    const Case cases[] = {
        {"10.1.2.3", Key(10, 1, 2, 3)},
        {"10.1.2.3]", Key(10, 1, 2, 3)},
        {"192.168.0.1]\r\n", Key(192, 168, 0, 1)},
        {"300.1.2.3", Key(44, 1, 2, 3)},
        {"10.1.2.256", Key(10, 1, 2, 0)},
        {"10..1.2.3", Key(10, 1, 2, 3)},
        {"1.2", Key(1, 2, 0, 0)},
        {"7", Key(7, 0, 0, 0)},
        {"", 0},
        {"]..", 0},
        {"cam.era", 0},
        {" 10. 20x.30.40", Key(10, 20, 30, 40)},
        {"10.1.2.3.4.5", Key(10, 1, 2, 3)},
    };
    // clang-format on
    for (const Case& c : cases) EXPECT_EQ(CCallbackManager::StringToIPAdd(c.text), c.key) << '"' << c.text << '"';
    // A null text gives the same 0 as a text without digits; the key alone cannot tell them apart.
    EXPECT_EQ(CCallbackManager::StringToIPAdd(nullptr), 0u);
}

TEST(AnnouncementRouting, ATextFindsTheEntryOfTheAddressInItsLastBrackets) {
    CCallbackManager manager;
    Heard first, second, third;
    ASSERT_TRUE(manager.AddItem(Key(10, 1, 2, 3), Heard::Record, &first));
    ASSERT_TRUE(manager.AddItem(Key(10, 9, 9, 9), Heard::Record, &second));
    // This entry is the target of the overlong text: 250 characters plus "[10.1" make 255, so the
    // address is read as 10.1 and becomes 10.1.0.0.
    ASSERT_TRUE(manager.AddItem(Key(10, 1, 0, 0), Heard::Record, &third));
    struct Case {
        const char* text;
        void* context;  // null: no entry
    };
    // A text of 250 characters and then an address: read up to its 255th.
    const std::string longText = std::string(250, 'x') + "[10.1.2.3]";
    // clang-format off
    const Case cases[] = {
        {"DISCONNE_[10.1.2.3]", &first},
        {"10.1.2.3", &first},
        {"10.9.9.9", &second},
        // A word of the camera's own that holds brackets cannot steer the text elsewhere.
        {"REBOOT[10.9.9.9]_[10.1.2.3]", &first},
        {"RESTORED_[10.1.2.4]", nullptr},
        {"RESTORED", nullptr},
        {longText.c_str(), &third},
    };
    // clang-format on
    for (const Case& c : cases) {
        const auto route = manager.FindItem(c.text);
        if (c.context == nullptr) {
            EXPECT_FALSE(route.has_value()) << c.text;
            continue;
        }
        ASSERT_TRUE(route.has_value()) << c.text;
        EXPECT_EQ(route->context, c.context) << c.text;
        EXPECT_EQ(route->callback, &Heard::Record) << c.text;
    }
    // The cast selects the overload that takes a text; FindItem also accepts a key.
    EXPECT_FALSE(manager.FindItem(static_cast<const char*>(nullptr)).has_value());
}

TEST(AnnouncementRouting, RegisteringAgainReplacesTheEntryInPlace) {
    CCallbackManager manager;
    Heard a, b, c;
    ASSERT_TRUE(manager.AddItem(Key(10, 0, 0, 1), Heard::Record, &a));
    ASSERT_TRUE(manager.AddItem(Key(10, 0, 0, 2), Heard::Record, &b));
    // The same key as the first entry with another context: the entry must keep index 0 and change
    // only what it points to.
    ASSERT_TRUE(manager.AddItem(Key(10, 0, 0, 1), Heard::Record, &c));
    ASSERT_TRUE(manager.GetItem(0).has_value());
    EXPECT_EQ(manager.GetItem(0)->key, Key(10, 0, 0, 1));
    EXPECT_EQ(manager.GetItem(0)->context, &c);
    EXPECT_EQ(manager.GetItem(1)->key, Key(10, 0, 0, 2));
    EXPECT_FALSE(manager.GetItem(2).has_value()) << "one entry per address";

    manager.RemoveItem(Key(10, 0, 0, 1));
    EXPECT_FALSE(manager.FindItem(Key(10, 0, 0, 1)).has_value());
    // Removal closes the gap, so the entry from index 1 is now at index 0. An index is therefore
    // not a lasting handle to an entry.
    EXPECT_EQ(manager.GetItem(0)->key, Key(10, 0, 0, 2));
    manager.RemoveItem(Key(10, 0, 0, 77));  // none: nothing happens
    EXPECT_TRUE(manager.GetItem(0).has_value());
    manager.Reset();
    EXPECT_FALSE(manager.GetItem(0).has_value());
}

// Texts are routed while other threads register and remove: what a dispatch
// gets is a copy, so a removal never leaves it holding freed memory.
TEST(AnnouncementRouting, DispatchWhileEntriesComeAndGo) {
    CCallbackManager manager;
    // Written by this thread and read by the dispatcher, so it has to be atomic; a plain bool
    // would be a data race.
    std::atomic<bool> done{false};
    std::atomic<int> found{0};
    int contexts[8] = {};
    std::thread dispatcher([&] {
        while (!done) {
            if (const auto route = manager.FindItem("WORD_[10.0.0.3]")) {
                EXPECT_EQ(route->context, &contexts[3]);
                ++found;
            }
        }
    });
    for (int round = 0; round < 2000; ++round) {
        for (uint32_t i = 0; i < 8; ++i) ASSERT_TRUE(manager.AddItem(Key(10, 0, 0, i), Heard::Record, &contexts[i]));
        for (uint32_t i = 0; i < 8; ++i) manager.RemoveItem(Key(10, 0, 0, i));
    }
    // Must come before the join, because the dispatcher leaves its loop only on this flag.
    done = true;
    dispatcher.join();
}

TEST(AnnouncementRouting, TheDriversOwnAnnouncementNamesTheCamerasAddress) {
    COrvCamera camera;
    Heard heard;
    camera.SendAnnouncement("DISKSAVE", Key(192, 168, 0, 1));  // without a callback: nothing
    camera.m_Callbacks.m_pfnAnnounce = Heard::Record;
    camera.m_Callbacks.m_pAnnounceCtx = &heard;
    camera.SendAnnouncement("DISKSAVE", Key(192, 168, 0, 1));
    camera.SendAnnouncement("DISKSAVE", Key(255, 255, 255, 255));
    // A longer word is cut to what the 64-byte text holds.
    const std::string word(100, 'W');
    // The 64 bytes include the terminator, so 63 letters remain and the bracketed address is lost
    // altogether.
    camera.SendAnnouncement(word.c_str(), Key(10, 1, 2, 3));
    // Four texts were sent, but the first had no callback to go to.
    ASSERT_EQ(heard.texts.size(), 3u);
    EXPECT_EQ(heard.texts[0], "DISKSAVE_[192.168.0.1]");
    EXPECT_EQ(heard.texts[1], "DISKSAVE_[255.255.255.255]");
    EXPECT_EQ(heard.texts[2], std::string(63, 'W'));
}

TEST(AnnouncementRouting, TheReceiverFindsTheCallbackByAddressOrFallsBackToTheCamerasOwn) {
    COrvCamera camera;
    Heard routed, own;
    // g_CBMgr is shared by the whole process, so the entry has to be removed at the end or later
    // tests would find it with a dead context.
    ASSERT_TRUE(g_CBMgr.AddItem(Key(10, 1, 2, 3), Heard::Record, &routed));
    char known[] = "DISCONNE_[10.1.2.3]";
    char unknown[] = "DISCONNE_[10.1.2.4]";
    COrvCamera::GlobalAnnouncementCallback(&camera, known);
    COrvCamera::GlobalAnnouncementCallback(&camera, unknown);  // no callback of the camera's: skipped
    camera.m_Callbacks.m_pfnAnnounce = Heard::Record;
    camera.m_Callbacks.m_pAnnounceCtx = &own;
    COrvCamera::GlobalAnnouncementCallback(&camera, unknown);
    COrvCamera::GlobalAnnouncementCallback(&camera, nullptr);
    // Even a text whose address is registered goes nowhere without a camera: routed holds one text
    // at the end, not two.
    COrvCamera::GlobalAnnouncementCallback(nullptr, known);
    EXPECT_EQ(routed.texts, std::vector<std::string>{"DISCONNE_[10.1.2.3]"});
    EXPECT_EQ(own.texts, std::vector<std::string>{"DISCONNE_[10.1.2.4]"});
    g_CBMgr.RemoveItem(Key(10, 1, 2, 3));
}

// The callback is called outside the list's lock: it may register and remove
// callbacks itself.
struct Reregister {
    int calls = 0;
    static void Callback(void* context, char*) {
        auto* self = static_cast<Reregister*>(context);
        ++self->calls;
        // Replaces the very entry being dispatched. If the list's lock were still held here, this
        // thread would try to take it a second time.
        EXPECT_TRUE(g_CBMgr.AddItem(Key(10, 7, 7, 7), Callback, context));
        g_CBMgr.RemoveItem(Key(10, 7, 7, 8));
    }
};

TEST(AnnouncementRouting, ACallbackMayChangeTheRouting) {
    COrvCamera camera;
    Reregister reregister;
    ASSERT_TRUE(g_CBMgr.AddItem(Key(10, 7, 7, 7), Reregister::Callback, &reregister));
    char text[] = "REC_DONE_[10.7.7.7]";
    COrvCamera::GlobalAnnouncementCallback(&camera, text);
    EXPECT_EQ(reregister.calls, 1);
    // The callback has registered itself again with a pointer to the local object, so the entry
    // must go before that object does.
    g_CBMgr.RemoveItem(Key(10, 7, 7, 7));
}

TEST(AnnouncementRouting, ACameraWithoutAPortTakesNoCallback) {
    COrvCamera camera;
    Heard heard;
    // Ethernet interface and address are both set, which leaves the missing port as the reason for
    // the refusal. Neither the camera's own callback nor the shared list may have changed after
    // it.
    camera.m_Id.m_nInterface = 1;
    camera.m_Id.m_nIpAddress = Key(10, 1, 2, 3);
    EXPECT_EQ(camera.SetAnnouncementCallback(Heard::Record, &heard), QV_ERR_PORT);
    EXPECT_EQ(camera.m_Callbacks.m_pfnAnnounce, nullptr);
    EXPECT_FALSE(g_CBMgr.FindItem(Key(10, 1, 2, 3)).has_value());
}

}  // namespace
