// The libc++ of Debian's Emscripten predates std::bit_cast; clang's builtin
// is what the standard one is made of. Included ahead of every core source
// of the web build.
#pragma once

#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From> constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
} // namespace std
#endif
