// One owned buffer (in the camera object: a calibration frame, a work buffer, a
// frame of the raw writer's ring): it owns its elements, starts them at zero,
// knows how many it holds and frees them when it is released or destroyed.
// Nobody frees a slot's memory by hand. It lives here, below the calibration
// store and the camera object that both keep slots.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <memory>
#include <span>
#include <type_traits>

template <typename T>
class BufferSlot {
    // Samples, gains and words only: zero bytes are zero values, so a slot's
    // elements come zeroed from calloc, whose fresh pages cost nothing until
    // they are used. A camera's calibration and work buffers are large and
    // allocated at every open; most of them are never touched by a session.
    static_assert(std::is_trivial_v<T>, "a slot holds plain values");

public:
    BufferSlot() = default;
    ~BufferSlot() = default;  // the elements go with the slot
    BufferSlot(const BufferSlot&) = delete;
    BufferSlot& operator=(const BufferSlot&) = delete;

    // Replaces what the slot holds with `count` elements, all zero. False, with
    // the slot empty, when the memory cannot be had; a count of 0 leaves the
    // slot empty and is no failure.
    bool Allocate(size_t count) {
        Release();
        if (count == 0) return true;
        m_data.reset(static_cast<T*>(std::calloc(count, sizeof(T))));
        if (!m_data) return false;
        m_count = count;
        return true;
    }

    void Release() {
        m_data.reset();
        m_count = 0;
    }

    bool Empty() const { return m_count == 0; }
    size_t Count() const { return m_count; }
    size_t Bytes() const { return m_count * sizeof(T); }

    // Null while the slot is empty.
    T* Data() { return m_data.get(); }
    const T* Data() const { return m_data.get(); }
    std::span<T> Span() { return {m_data.get(), m_count}; }
    std::span<const T> Span() const { return {m_data.get(), m_count}; }

private:
    struct Free {
        void operator()(T* p) const { std::free(p); }
    };
    std::unique_ptr<T[], Free> m_data;
    size_t m_count = 0;
};

// Bytes held by a group of slots.
template <typename Slots>
size_t HeldBytes(const Slots& slots) {
    size_t bytes = 0;
    for (const auto& slot : slots) bytes += slot.Bytes();
    return bytes;
}
