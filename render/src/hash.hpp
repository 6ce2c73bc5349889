// The key of what a cached picture looks like: FNV-1a over the values its drawing reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tuple>
#include <type_traits>

namespace render::detail {

struct Hasher {
    std::uint64_t h = 1469598103934665603ull;
    void bytes(const void* p, std::size_t n) {
        auto* b = static_cast<const unsigned char*>(p);
        for (std::size_t i = 0; i < n; ++i) h = (h ^ b[i]) * 1099511628211ull;
    }
    void operator()(const std::string& s) {
        (*this)(s.size());
        bytes(s.data(), s.size());
    }
    template <class T>
    requires std::is_trivially_copyable_v<T>
    void operator()(const T& v) { bytes(&v, sizeof v); }
    // Every member of a tuple of references (a look's `tie()`).
    template <class... T>
    void operator()(const std::tuple<T...>& t) {
        std::apply([this](const auto&... v) { ((*this)(v), ...); }, t);
    }
};

}  // namespace render::detail
