// The live objects behind the handles of a C interface, and the calls in flight
// on each of them.
//
// A C interface hands out raw pointers as handles and gets back whatever the
// application passes: a handle that was closed, one that was never handed out,
// or any other pointer. The registry tells them apart by the pointer's value
// alone and never reads the memory a handle points to.
//
// A call holds its object for its whole length, so that a close from another
// thread cannot free the object under it. Closing withdraws the object first:
// from then on new calls are refused at once (callbacks that the object's own
// threads make while it closes are refused, never kept waiting), and the close
// waits for the holds still in flight before it goes on. A thread that closes an
// object it holds itself (from a callback inside a call on that object) would
// wait for itself: it is told so instead.
//
// Holds nest on a thread (a callback inside a call may call again) and stay on
// the thread that took them. One mutex guards the list; no call of the object
// runs under it.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <new>
#include <vector>

template <class T>
class HandleRegistry {
public:
    HandleRegistry() = default;
    HandleRegistry(const HandleRegistry&) = delete;
    HandleRegistry& operator=(const HandleRegistry&) = delete;

    // A call's hold on a listed object; empty when the handle was refused.
    class Hold {
    public:
        Hold() = default;
        Hold(Hold&& other) noexcept : registry_(other.registry_), object_(other.object_) { other.object_ = nullptr; }
        Hold& operator=(Hold&& other) noexcept {
            if (this != &other) {
                Reset();
                registry_ = other.registry_;
                object_ = other.object_;
                other.object_ = nullptr;
            }
            return *this;
        }
        ~Hold() { Reset(); }
        T* get() const { return object_; }
        explicit operator bool() const { return object_ != nullptr; }

    private:
        friend class HandleRegistry;
        Hold(HandleRegistry* registry, T* object) : registry_(registry), object_(object) {}
        void Reset() noexcept {
            if (object_ != nullptr) registry_->Release(object_);
            object_ = nullptr;
        }
        HandleRegistry* registry_ = nullptr;
        T* object_ = nullptr;
    };

    enum class Withdrawal {
        Done,          // out of the list and no call holds it any more: the caller may free it
        Unknown,       // not listed (never, no longer, or already being withdrawn)
        HeldByCaller,  // the calling thread holds it itself: still listed, nothing changed, the
                       // caller must not free it
    };

    // Lists a new object. False, with nothing listed, when memory runs out.
    bool Add(T* object) noexcept {
        const std::lock_guard lock(mutex_);
        try {
            entries_.push_back({object, 0, false});
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }

    // Holds the object behind the handle for the length of a call. Empty for a
    // handle that is not listed or is being withdrawn, and for a thread that
    // already holds kMaxNestedHolds objects.
    Hold Acquire(const void* handle) noexcept {
        if (handle == nullptr || t_depth == kMaxNestedHolds) return {};
        const std::lock_guard lock(mutex_);
        Entry* entry = Find(handle);
        if (entry == nullptr || entry->withdrawn) return {};
        ++entry->holds;
        t_held[t_depth++] = {this, entry->object};
        return Hold(this, entry->object);
    }

    // Takes the object behind the handle out of the list, waits until no call
    // holds it, and gives it to the caller in object (Done). object also names
    // the object that the calling thread holds itself (HeldByCaller).
    Withdrawal Withdraw(const void* handle, T*& object) {
        std::unique_lock lock(mutex_);
        Entry* entry = Find(handle);
        if (entry == nullptr || entry->withdrawn) return Withdrawal::Unknown;
        if (HeldByThisThread(entry->object)) {
            object = entry->object;
            return Withdrawal::HeldByCaller;
        }
        entry->withdrawn = true;
        // Entries may move while the lock is released: look the entry up again.
        released_.wait(lock, [&] { return Find(handle)->holds == 0; });
        entry = Find(handle);
        object = entry->object;
        entries_.erase(entries_.begin() + (entry - entries_.data()));
        return Withdrawal::Done;
    }

    // Whether the handle names a listed object that is not being withdrawn.
    bool IsListed(const void* handle) const {
        const std::lock_guard lock(mutex_);
        const Entry* entry = Find(handle);
        return entry != nullptr && !entry->withdrawn;
    }

    static constexpr int kMaxNestedHolds = 16;

private:
    struct Entry {
        T* object;
        unsigned holds;  // calls in flight
        bool withdrawn;  // a close waits for the holds to end
    };
    struct HeldObject {
        const HandleRegistry* registry;
        const T* object;
    };

    Entry* Find(const void* handle) {
        for (Entry& entry : entries_)
            if (static_cast<const void*>(entry.object) == handle) return &entry;
        return nullptr;
    }
    const Entry* Find(const void* handle) const { return const_cast<HandleRegistry*>(this)->Find(handle); }

    bool HeldByThisThread(const T* object) const {
        for (int i = 0; i < t_depth; ++i)
            if (t_held[i].registry == this && t_held[i].object == object) return true;
        return false;
    }

    void Release(T* object) noexcept {
        const std::lock_guard lock(mutex_);
        // Holds end in the reverse order they were taken; search anyway.
        for (int i = t_depth - 1; i >= 0; --i) {
            if (t_held[i].registry != this || t_held[i].object != object) continue;
            for (int j = i; j + 1 < t_depth; ++j) t_held[j] = t_held[j + 1];
            --t_depth;
            break;
        }
        Entry* entry = Find(object);
        if (--entry->holds == 0 && entry->withdrawn) released_.notify_all();
    }

    mutable std::mutex mutex_;
    std::condition_variable released_;  // signalled when the last hold of a withdrawn object ends
    std::vector<Entry> entries_;

    static thread_local HeldObject t_held[kMaxNestedHolds];
    static thread_local int t_depth;
};

template <class T>
thread_local typename HandleRegistry<T>::HeldObject HandleRegistry<T>::t_held[HandleRegistry<T>::kMaxNestedHolds];
template <class T>
thread_local int HandleRegistry<T>::t_depth = 0;
