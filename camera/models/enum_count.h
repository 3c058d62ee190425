// How many values an enumeration names, for the tables that hold one row per
// value of a model-table column and the tests that walk every value. The count
// is read off the enumeration itself, so a value added at its end cannot slip
// past a table sized by a hand-kept "last value".
//
// The enumerations counted here number their values from 0 without gaps. The
// compiler spells a template argument that is one of the enumeration's values
// by that value's name (E::Name) and any other by a cast ((E)9): the count is
// the first value it spells as a cast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string_view>
#include <type_traits>

namespace enum_count {

template <auto V>
constexpr bool Named() {
    constexpr std::string_view signature = __PRETTY_FUNCTION__;
    constexpr std::string_view marker = "V = ";
    constexpr size_t at = signature.find(marker);
    static_assert(at != std::string_view::npos, "the compiler spells template arguments as 'V = ...'");
    return signature[at + marker.size()] != '(';
}

template <class E, size_t N>
constexpr size_t CountFrom() {
    static_assert(std::is_enum_v<E>);
    using U = std::underlying_type_t<E>;
    if constexpr (N > std::numeric_limits<U>::max()) {
        return N;
    } else if constexpr (!Named<static_cast<E>(N)>()) {
        return N;
    } else {
        return CountFrom<E, N + 1>();
    }
}

}  // namespace enum_count

// The number of values of E, an enumeration with a fixed underlying type whose
// values run 0, 1, 2, ... without gaps.
template <class E>
inline constexpr size_t kEnumCount = enum_count::CountFrom<E, 0>();

namespace enum_count {
// The spelling the count relies on, checked once with this compiler.
enum class Probe : uint8_t { First, Second, Third };
static_assert(kEnumCount<Probe> == 3, "the compiler no longer spells enumeration values as the count expects");
}  // namespace enum_count
