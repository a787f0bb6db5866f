#pragma once
// A JSON number kept in the kind it arrived in: a signed integer, an unsigned
// integer too large for the signed range, or a floating-point number.

#include <concepts>
#include <cstdint>
#include <variant>

namespace camclient::model {

class JsonNumber {
 public:
  using Value = std::variant<std::int64_t, std::uint64_t, double>;

  constexpr JsonNumber() = default;
  template <std::signed_integral T>
  requires(!std::same_as<T, bool>) constexpr JsonNumber(T v)
      : value_(static_cast<std::int64_t>(v)) {}
  // Unsigned values that fit the signed range are stored as signed, so one
  // integer has one representation whatever the parser chose.
  template <std::unsigned_integral T>
  requires(!std::same_as<T, bool>) constexpr JsonNumber(T v) : value_(fromUnsigned(v)) {}
  template <std::floating_point T>
  constexpr JsonNumber(T v) : value_(static_cast<double>(v)) {}

  constexpr bool isInteger() const { return !std::holds_alternative<double>(value_); }
  constexpr bool isFloatingPoint() const { return std::holds_alternative<double>(value_); }
  constexpr const Value& value() const { return value_; }

  constexpr double toDouble() const {
    return std::visit([](auto v) { return static_cast<double>(v); }, value_);
  }

  // Same kind and same value: 1 and 1.0 differ, as they do on the wire.
  friend constexpr bool operator==(const JsonNumber&, const JsonNumber&) = default;

 private:
  static constexpr Value fromUnsigned(std::uint64_t v) {
    if (v <= static_cast<std::uint64_t>(INT64_MAX)) return Value{static_cast<std::int64_t>(v)};
    return Value{v};
  }

  Value value_{std::int64_t{0}};
};

}  // namespace camclient::model
