// Announcement routing of the Ethernet cameras: the driver's list that maps a
// camera's IPv4 address to the application's announcement callback, and the
// parser of the address in an announcement text ("WORD_[a.b.c.d]").
//
// Every Ethernet camera's port hands its texts to the driver's one receiver,
// which finds the callback by the address in the text. Several cameras with
// one address share one entry, the later registration winning.
//
// Lock: the manager's own mutex guards the list. What a caller gets is a copy
// of an entry, taken under the lock, so the callback is called outside it and
// an entry removed meanwhile is never read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "QvTypes.h"

// One entry: a camera address (a << 24 | b << 16 | c << 8 | d) and its callback.
struct AnnouncementRoute {
    uint32_t key = 0;
    QvAnnouncementCallback callback = nullptr;
    void* context = nullptr;
};

class CCallbackManager {
public:
    // Texts longer than this are read up to it.
    static constexpr size_t kMaxTextChars = 255;

    CCallbackManager() = default;
    CCallbackManager(const CCallbackManager&) = delete;
    CCallbackManager& operator=(const CCallbackManager&) = delete;

    // Replaces the callback and context of the entry with the key, or appends a
    // new entry. False, with nothing changed, when memory runs out.
    [[nodiscard]] bool AddItem(uint32_t key, QvAnnouncementCallback callback, void* context);
    // The first entry with the key.
    std::optional<AnnouncementRoute> FindItem(uint32_t key) const;
    // The entry of the address in the text: the text after its last '[' (the
    // whole text when it has none).
    std::optional<AnnouncementRoute> FindItem(const char* text) const;
    // Removes the first entry with the key; nothing when there is none.
    void RemoveItem(uint32_t key);
    void Reset();
    // The entry at position n (0 = the first added), or none past the end.
    std::optional<AnnouncementRoute> GetItem(size_t n) const;

    // The address of a text: at most kMaxTextChars characters, split into
    // tokens at ']', '.', CR and LF; the first four tokens read as decimal
    // numbers give a, b, c, d (their low 8 bits); missing ones count 0.
    static uint32_t StringToIPAdd(const char* text);

private:
    mutable std::mutex m_lock;
    std::vector<AnnouncementRoute> m_routes;  // in the order added
};

// The driver's one manager, made at start-up and never destroyed: a plug-in
// thread may still deliver a text while the process ends.
extern CCallbackManager& g_CBMgr;
