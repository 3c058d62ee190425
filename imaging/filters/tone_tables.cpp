// Legend as in tone_tables.h; T the sample type.
#include "imaging/filters/tone_tables.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <limits>
#include <mutex>
#include <new>

#include "imaging/colour/gamma_curve.h"

namespace {

// Tables kept per sample type: one per camera reading out at once, with room
// to spare. At most 8 x 128 KiB of word tables stay held.
constexpr size_t kKept = 8;

template <class T>
std::vector<T> Build(const ToneTableKey& key) {
    const uint32_t entries = 1u << key.bits;
    const ToneCurve curve(entries, key.brightness, key.contrast, static_cast<uint32_t>(key.gamma),
                          static_cast<uint32_t>(key.gammaLevel));
    const double gain = DigitalGainFactor(key.gain);
    std::vector<T> table(size_t{std::numeric_limits<T>::max()} + 1);
    for (uint32_t i = 0; i < entries; ++i) table[i] = static_cast<T>(curve.RoundedLevel(i, gain));
    std::fill(table.begin() + entries, table.end(), table[entries - 1]);
    return table;
}

// The most recently used table first; a table built anew pushes the least
// recently used one out.
template <class T>
class Kept {
public:
    using Table = ToneTableRef<T>;

    Table Find(const ToneTableKey& key) {
        std::lock_guard lock(m_);
        for (size_t k = 0; k < m_used; ++k)
            if (m_keys[k] == key) {
                MoveToFront(k);
                return m_tables[0];
            }
        return {};
    }

    // Two callers may build the same table at once; the one kept last wins
    // and the other's copy goes with its caller.
    void Keep(const ToneTableKey& key, Table table) {
        std::lock_guard lock(m_);
        for (size_t k = 0; k < m_used; ++k)
            if (m_keys[k] == key) {
                MoveToFront(k);
                m_tables[0] = std::move(table);
                return;
            }
        if (m_used < kKept) ++m_used;
        MoveToFront(m_used - 1);
        m_keys[0] = key;
        m_tables[0] = std::move(table);
    }

private:
    void MoveToFront(size_t k) {
        std::rotate(m_keys.begin(), m_keys.begin() + k, m_keys.begin() + k + 1);
        std::rotate(m_tables.begin(), m_tables.begin() + k, m_tables.begin() + k + 1);
    }

    std::mutex m_;  // guards everything below
    size_t m_used = 0;
    std::array<ToneTableKey, kKept> m_keys{};
    std::array<Table, kKept> m_tables{};
};

template <class T>
Kept<T>& KeptTables() {
    static Kept<T> kept;
    return kept;
}

}  // namespace

template <class T>
ToneTableRef<T> ToneTableFor(const ToneTableKey& key) {
    Kept<T>& kept = KeptTables<T>();
    if (auto table = kept.Find(key)) return table;
    try {
        ToneTableRef<T> table(Build<T>(key));
        kept.Keep(key, table);
        return table;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

template ToneTableRef<uint8_t> ToneTableFor<uint8_t>(const ToneTableKey&);
template ToneTableRef<uint16_t> ToneTableFor<uint16_t>(const ToneTableKey&);
