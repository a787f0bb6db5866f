#pragma once
// How each field type is read from and written to JSON. A decode returns
// false when the value has the wrong kind; the caller then leaves the field
// at its default. Supported field types: text, boolean, 64-bit integer,
// JsonNumber, nested models (std::shared_ptr), lists (std::vector) of any of
// these, and std::optional of any of these.

#include <cstdint>
#include <limits>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "model/mapper/DecodeReport.h"
#include "model/mapper/FieldTable.h"
#include "model/mapper/JsonNumber.h"

namespace camclient::model {

template <Model M>
bool decodeInto(M& model, const nlohmann::json& json, DecodeReport* report = nullptr);
template <Model M>
nlohmann::json encodeModel(const M& model);

template <class T>
struct FieldCodec;  // no codec: the field type is not supported

template <>
struct FieldCodec<std::string> {
  static bool decode(const nlohmann::json& j, std::string& out, DecodeReport*) {
    if (!j.is_string()) return false;
    out = j.get_ref<const std::string&>();
    return true;
  }
  static nlohmann::json encode(const std::string& v) { return v; }
  static bool equal(const std::string& a, const std::string& b) { return a == b; }
};

template <>
struct FieldCodec<bool> {
  static bool decode(const nlohmann::json& j, bool& out, DecodeReport*) {
    if (!j.is_boolean()) return false;
    out = j.get<bool>();
    return true;
  }
  static nlohmann::json encode(bool v) { return v; }
  static bool equal(bool a, bool b) { return a == b; }
};

template <>
struct FieldCodec<std::int64_t> {
  // Only JSON integers in the signed 64-bit range; 2.0 or 2^63 are the wrong kind.
  static bool decode(const nlohmann::json& j, std::int64_t& out, DecodeReport*) {
    if (j.is_number_unsigned()) {
      const auto v = j.get<std::uint64_t>();
      if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
      out = static_cast<std::int64_t>(v);
      return true;
    }
    if (!j.is_number_integer()) return false;
    out = j.get<std::int64_t>();
    return true;
  }
  static nlohmann::json encode(std::int64_t v) { return v; }
  static bool equal(std::int64_t a, std::int64_t b) { return a == b; }
};

template <>
struct FieldCodec<JsonNumber> {
  static bool decode(const nlohmann::json& j, JsonNumber& out, DecodeReport*) {
    if (j.is_number_unsigned()) {
      out = JsonNumber(j.get<std::uint64_t>());
    } else if (j.is_number_integer()) {
      out = JsonNumber(j.get<std::int64_t>());
    } else if (j.is_number_float()) {
      out = JsonNumber(j.get<double>());
    } else {
      return false;
    }
    return true;
  }
  static nlohmann::json encode(const JsonNumber& v) {
    return std::visit([](auto x) { return nlohmann::json(x); }, v.value());
  }
  static bool equal(const JsonNumber& a, const JsonNumber& b) { return a == b; }
};

// A nested model, filled from a JSON object; a shared reference because
// decoded sections are held by several owners at once.
template <Model M>
struct FieldCodec<std::shared_ptr<M>> {
  static bool decode(const nlohmann::json& j, std::shared_ptr<M>& out, DecodeReport* report) {
    if (!j.is_object()) return false;
    auto model = std::make_shared<M>();
    decodeInto(*model, j, report);
    out = std::move(model);
    return true;
  }
  static nlohmann::json encode(const std::shared_ptr<M>& v) {
    return v ? encodeModel(*v) : nlohmann::json(nullptr);
  }
  static bool equal(const std::shared_ptr<M>& a, const std::shared_ptr<M>& b) {
    if (!a || !b) return !a && !b;
    return a == b || *a == *b;
  }
  static bool present(const std::shared_ptr<M>& v) { return v != nullptr; }
};

// A list from a JSON array. An element of the wrong kind (for a list of
// models: anything but an object, null included) is dropped and counted; the
// other elements keep their order.
template <class T>
struct FieldCodec<std::vector<T>> {
  static bool decode(const nlohmann::json& j, std::vector<T>& out, DecodeReport* report) {
    if (!j.is_array()) return false;
    std::vector<T> list;
    list.reserve(j.size());
    for (const auto& element : j) {
      T value{};
      if (FieldCodec<T>::decode(element, value, report)) {
        list.push_back(std::move(value));
      } else if (report) {
        ++report->droppedElements;
      }
    }
    out = std::move(list);
    return true;
  }
  static nlohmann::json encode(const std::vector<T>& v) {
    auto array = nlohmann::json::array();
    for (const auto& element : v) array.push_back(FieldCodec<T>::encode(element));
    return array;
  }
  static bool equal(const std::vector<T>& a, const std::vector<T>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!FieldCodec<T>::equal(a[i], b[i])) return false;
    }
    return true;
  }
};

// An optional field: none until the JSON carries a value of the right kind.
template <class T>
struct FieldCodec<std::optional<T>> {
  static bool decode(const nlohmann::json& j, std::optional<T>& out, DecodeReport* report) {
    T value{};
    if (!FieldCodec<T>::decode(j, value, report)) return false;
    out = std::move(value);
    return true;
  }
  static nlohmann::json encode(const std::optional<T>& v) {
    return v ? FieldCodec<T>::encode(*v) : nlohmann::json(nullptr);
  }
  static bool equal(const std::optional<T>& a, const std::optional<T>& b) {
    if (!a || !b) return !a && !b;
    return FieldCodec<T>::equal(*a, *b);
  }
  static bool present(const std::optional<T>& v) { return v.has_value(); }
};

// Whether a field is written when encoding: an absent optional or an empty
// model reference is left out, every other value is written.
template <class T>
bool fieldPresent(const T& value) {
  if constexpr (requires { FieldCodec<T>::present(value); }) {
    return FieldCodec<T>::present(value);
  } else {
    return true;
  }
}

}  // namespace camclient::model
