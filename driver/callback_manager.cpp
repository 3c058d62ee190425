/*
 * Keeps a list of callbacks with their contexts, one per key, and finds the one an announcement
 * text belongs to. A text lookup cuts out the part after the last opening bracket, packs it into a
 * 32-bit key and passes that to the lookup by key. The list is shared between threads, so each
 * access to it takes m_lock. Lookups hand out copies, which stay usable after the lock is released
 * even if the route is removed meanwhile.
 */
#include "driver/callback_manager.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

bool IsSeparator(char c) { return c == ']' || c == '.' || c == '\r' || c == '\n'; }

// A token read as a decimal number the way atoi reads it: spaces, a sign, then
// digits; anything else ends it. Wraps instead of overflowing.
uint32_t DecimalOf(const char* begin, const char* end) {
    const char* p = begin;
    while (p < end && (*p == ' ' || (*p >= '\t' && *p <= '\r'))) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    uint32_t value = 0;
    for (; p < end && *p >= '0' && *p <= '9'; ++p) value = value * 10 + static_cast<uint32_t>(*p - '0');
    return negative ? 0u - value : value;
}

}  // namespace

// Allocated and held by reference, so no destructor runs at exit and late calls still find the
// lock and the list.
CCallbackManager& g_CBMgr = *new CCallbackManager();

// A known key has its callback and context replaced, which keeps keys unique; RemoveItem relies on
// that, as it erases one match. On false the list is unchanged.
bool CCallbackManager::AddItem(uint32_t key, QvAnnouncementCallback callback, void* context) {
    std::lock_guard lock(m_lock);
    for (AnnouncementRoute& route : m_routes) {
        if (route.key != key) continue;
        route.callback = callback;
        route.context = context;
        return true;
    }
    try {
        m_routes.push_back({key, callback, context});
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

std::optional<AnnouncementRoute> CCallbackManager::FindItem(uint32_t key) const {
    std::lock_guard lock(m_lock);
    for (const AnnouncementRoute& route : m_routes)
        if (route.key == key) return route;
    return std::nullopt;
}

std::optional<AnnouncementRoute> CCallbackManager::FindItem(const char* text) const {
    if (text == nullptr) return std::nullopt;
    // The address the port put last; a word of the camera's own that holds a
    // bracket cannot steer the text to another camera.
    const size_t length = strnlen(text, kMaxTextChars);
    const char* address = text;
    for (size_t i = length; i > 0; --i) {
        if (text[i - 1] == '[') {
            address = text + i;
            break;
        }
    }
    // n never exceeds length, itself at most kMaxTextChars, so the extra byte always has room for
    // the terminator.
    char bounded[kMaxTextChars + 1];
    const size_t n = length - static_cast<size_t>(address - text);
    std::memcpy(bounded, address, n);
    bounded[n] = '\0';
    return FindItem(StringToIPAdd(bounded));
}

void CCallbackManager::RemoveItem(uint32_t key) {
    std::lock_guard lock(m_lock);
    const auto it = std::find_if(m_routes.begin(), m_routes.end(), [&](const auto& r) { return r.key == key; });
    if (it != m_routes.end()) m_routes.erase(it);
}

void CCallbackManager::Reset() {
    std::lock_guard lock(m_lock);
    m_routes.clear();
}

// Removing a route moves the later ones down, so an index is not a lasting name for a route.
std::optional<AnnouncementRoute> CCallbackManager::GetItem(size_t n) const {
    std::lock_guard lock(m_lock);
    if (n >= m_routes.size()) return std::nullopt;
    return m_routes[n];
}

uint32_t CCallbackManager::StringToIPAdd(const char* text) {
    if (text == nullptr) return 0;
    const char* const end = text + strnlen(text, kMaxTextChars);
    uint32_t parts[4] = {};
    int found = 0;
    const char* p = text;
    while (found < 4 && p < end) {
        while (p < end && IsSeparator(*p)) ++p;  // separators in a row make no empty tokens
        if (p == end) break;
        const char* tokenEnd = p;
        while (tokenEnd < end && !IsSeparator(*tokenEnd)) ++tokenEnd;
        // The mask keeps a part from spilling into its neighbours when packed: 300 becomes 44.
        // Parts 1, 2, 3, 4 give 0x01020304; missing ones stay 0.
        parts[found++] = DecimalOf(p, tokenEnd) & 0xFF;
        p = tokenEnd;
    }
    return parts[0] << 24 | parts[1] << 16 | parts[2] << 8 | parts[3];
}
