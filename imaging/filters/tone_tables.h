// The tone tables of the colour adjustment, kept for reuse. A read-out calls
// the adjustment on every frame with the same settings, and a deep table
// (65536 entries, a power function each when a gamma is set) costs about as
// much to build as mapping a frame through it; so the last few tables built
// are kept, keyed by every input of the curve, and a call whose inputs match
// one takes it as it is.
//
// Tables are shared and never change once built: a caller holds its table
// for as long as it maps, so several cameras' read-outs may adjust at once
// from different threads, and a table dropped from the cache meanwhile lives
// until its last holder is done. Building happens outside the lock.
//
// Byte tables have 256 entries, word tables 65536, whatever the sample
// width: entry i for every i of the width and past it the last entry, so
// that every sample the type can hold indexes the table and one beyond the
// width takes the last entry without a test.
#pragma once

#include <atomic>
#include <cstdint>
#include <utility>
#include <vector>

// Every input the tone curve of a call depends on; `bits` is the sample width.
struct ToneTableKey {
    int32_t bits, brightness, contrast, gamma, gammaLevel, gain;
    bool operator==(const ToneTableKey&) const = default;
};

// A hold on a built table, counted, so that the table lives while anyone
// holds it (the cache or a caller). Counted by hand: the driver exports no
// run-time type of a standard shared pointer's control block.
template <class T>
class ToneTableRef {
public:
    ToneTableRef() = default;
    explicit ToneTableRef(std::vector<T>&& entries) : m_table(new Table{{1}, std::move(entries)}) {}
    ToneTableRef(const ToneTableRef& other) : m_table(other.m_table) {
        if (m_table) m_table->holders.fetch_add(1, std::memory_order_relaxed);
    }
    ToneTableRef(ToneTableRef&& other) noexcept : m_table(std::exchange(other.m_table, nullptr)) {}
    ToneTableRef& operator=(ToneTableRef other) noexcept {
        std::swap(m_table, other.m_table);
        return *this;
    }
    ~ToneTableRef() {
        if (m_table && m_table->holders.fetch_sub(1, std::memory_order_acq_rel) == 1) delete m_table;
    }

    explicit operator bool() const { return m_table != nullptr; }
    const T* data() const { return m_table->entries.data(); }

private:
    struct Table {
        std::atomic<int32_t> holders;
        const std::vector<T> entries;
    };
    Table* m_table = nullptr;
};

// The table of `key` for samples of type T (uint8_t up to 8 bits, uint16_t
// above), from the cache or built now; empty when there is no memory for it.
template <class T>
ToneTableRef<T> ToneTableFor(const ToneTableKey& key);

extern template ToneTableRef<uint8_t> ToneTableFor<uint8_t>(const ToneTableKey&);
extern template ToneTableRef<uint16_t> ToneTableFor<uint16_t>(const ToneTableKey&);
