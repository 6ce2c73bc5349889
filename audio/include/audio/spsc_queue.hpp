#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <utility>

namespace audio {

// Single-producer single-consumer ring: one thread pushes, one pops, neither ever waits.
template <class T, std::size_t N>
class SpscQueue {
    static_assert(N > 0 && (N & (N - 1)) == 0, "capacity must be a power of two");

public:
    // False when full; `value` is then left untouched.
    bool push(T&& value) {
        const std::size_t t = tail_.load(std::memory_order_relaxed);
        if (t - head_.load(std::memory_order_acquire) == N) return false;
        slots_[t & (N - 1)] = std::move(value);
        tail_.store(t + 1, std::memory_order_release);
        return true;
    }

    // Moves the oldest element out, leaving its slot in the moved-from state.
    bool pop(T& out) {
        const std::size_t h = head_.load(std::memory_order_relaxed);
        if (h == tail_.load(std::memory_order_acquire)) return false;
        out = std::move(slots_[h & (N - 1)]);
        slots_[h & (N - 1)] = T{};
        head_.store(h + 1, std::memory_order_release);
        return true;
    }

    static constexpr std::size_t capacity() { return N; }

private:
    std::array<T, N> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};
    alignas(64) std::atomic<std::size_t> tail_{0};
};

}  // namespace audio
