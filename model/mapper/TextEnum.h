#pragma once
// Text-valued enumerations: one table per enumeration maps each case to its
// raw text and back. An unknown text gives no case; every operation that
// reads a code names its own default with value_or.

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace camclient::model {

template <class E>
struct TextCase {
  E value;
  std::string_view raw;
};

template <class E, std::size_t N>
class TextEnum {
 public:
  consteval explicit TextEnum(const std::array<TextCase<E>, N>& cases) : cases_(cases) {
    for (std::size_t i = 0; i < N; ++i) {
      for (std::size_t j = i + 1; j < N; ++j) {
        // Not a constant expression on purpose: a table with a repeated case
        // or raw text does not compile.
        if (cases_[i].value == cases_[j].value || cases_[i].raw == cases_[j].raw)
          throw "duplicate case";
      }
    }
  }

  // The case whose raw text equals `raw` exactly (case-sensitive), or none.
  constexpr std::optional<E> fromRaw(std::string_view raw) const {
    for (const auto& c : cases_) {
      if (c.raw == raw) return c.value;
    }
    return std::nullopt;
  }

  constexpr std::string_view rawValue(E value) const {
    for (const auto& c : cases_) {
      if (c.value == value) return c.raw;
    }
    return {};
  }

  constexpr const std::array<TextCase<E>, N>& cases() const { return cases_; }

 private:
  std::array<TextCase<E>, N> cases_;
};

template <class E, std::size_t N>
consteval TextEnum<E, N> makeTextEnum(const TextCase<E> (&cases)[N]) {
  std::array<TextCase<E>, N> arr{};
  for (std::size_t i = 0; i < N; ++i) arr[i] = cases[i];
  return TextEnum<E, N>(arr);
}

// Integer enumerations are plain enums; building one from a raw integer gives
// a case only for the listed values.
template <class E, std::size_t N>
constexpr std::optional<E> integerEnumFromRaw(long long raw, const E (&cases)[N]) {
  for (E c : cases) {
    if (static_cast<long long>(c) == raw) return c;
  }
  return std::nullopt;
}

}  // namespace camclient::model
