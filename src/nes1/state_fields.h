// The fields of the whole-machine state record, little-endian, each at the
// next place. A part of the record is a function template that lists its
// fields once, in record order, over a field walker:
//   StateWriter   puts each field's value into the record;
//   StateChecker  tests the record's value against the field's range;
//   StateReader   sets the field from the record.
// Each call returns the field's value as the walker sees it (the machine's
// for the writer, the record's for the others), so that a later field's
// range, or a Require, can depend on it. Bytes that carry nothing (the part
// of a queue beyond its end) are written as zeros and not read.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

namespace nes1 {

template <typename T> using StateLimit = std::type_identity_t<T>;
// The unsigned integer as wide as a float or double, whose bits it carries.
template <typename R> using Bits = std::conditional_t<sizeof(R) == 4, uint32_t, uint64_t>;

class StateWriter {
  public:
    static constexpr bool Loads = false;
    explicit StateWriter(uint8_t* at) : At(at) {}

    template <typename T>
    T Int(T& field, StateLimit<T> = std::numeric_limits<T>::min(),
          StateLimit<T> = std::numeric_limits<T>::max()) {
        Put(static_cast<std::make_unsigned_t<T>>(field));
        return field;
    }
    bool Flag(bool& field) {
        Put(uint8_t{field});
        return field;
    }
    template <typename R> R Real(R& field, StateLimit<R>, StateLimit<R>) {
        Put(std::bit_cast<Bits<R>>(field));
        return field;
    }
    void Bytes(uint8_t* data, size_t size) {
        std::memcpy(At, data, size);
        At += size;
    }
    void Unused(size_t size) {
        std::memset(At, 0, size);
        At += size;
    }
    void Require(bool) {}

    uint8_t* At;

  private:
    template <typename U> void Put(U value) {
        for (size_t i = 0; i < sizeof(U); ++i)
            At[i] = static_cast<uint8_t>(value >> (8 * i));
        At += sizeof(U);
    }
};

// Reads values from the record; what a field walker that loads shares with
// one that checks.
class StateSource {
  public:
    explicit StateSource(const uint8_t* at) : At(at) {}
    const uint8_t* At;

  protected:
    template <typename U> U Get() {
        U value = 0;
        for (size_t i = 0; i < sizeof(U); ++i)
            value = static_cast<U>(value | U{At[i]} << (8 * i));
        At += sizeof(U);
        return value;
    }
    template <typename T> T GetInt() { return static_cast<T>(Get<std::make_unsigned_t<T>>()); }
};

// Ok stays true while every value is in its range. Out of range values come
// back clamped into it, so that no later field's range grows past its own.
class StateChecker : public StateSource {
  public:
    static constexpr bool Loads = false;
    using StateSource::StateSource;

    template <typename T>
    T Int(T&, StateLimit<T> min = std::numeric_limits<T>::min(),
          StateLimit<T> max = std::numeric_limits<T>::max()) {
        const T value = GetInt<T>();
        Require(value >= min && value <= max);
        return std::clamp(value, min, max);
    }
    bool Flag(bool&) {
        const uint8_t value = Get<uint8_t>();
        Require(value <= 1);
        return value != 0;
    }
    // A level: finite and within its range.
    template <typename R> R Real(R&, StateLimit<R> min, StateLimit<R> max) {
        const R value = std::bit_cast<R>(Get<Bits<R>>());
        Require(std::isfinite(value) && value >= min && value <= max);
        return std::isfinite(value) ? std::clamp(value, min, max) : min;
    }
    void Bytes(uint8_t*, size_t size) { At += size; }
    void Unused(size_t size) { At += size; }
    void Require(bool holds) { Ok = Ok && holds; }

    bool Ok = true;
};

// Used only on a record the checker has passed.
class StateReader : public StateSource {
  public:
    static constexpr bool Loads = true;
    using StateSource::StateSource;

    template <typename T>
    T Int(T& field, StateLimit<T> = std::numeric_limits<T>::min(),
          StateLimit<T> = std::numeric_limits<T>::max()) {
        return field = GetInt<T>();
    }
    bool Flag(bool& field) { return field = Get<uint8_t>() != 0; }
    template <typename R> R Real(R& field, StateLimit<R>, StateLimit<R>) {
        return field = std::bit_cast<R>(Get<Bits<R>>());
    }
    void Bytes(uint8_t* data, size_t size) {
        std::memcpy(data, At, size);
        At += size;
    }
    void Unused(size_t size) { At += size; }
    void Require(bool) {}
};

} // namespace nes1
