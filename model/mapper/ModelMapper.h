#pragma once
// The JSON-to-object mapper. Every model fills each field from the JSON key
// of exactly the field's name (case-sensitive). A missing key, a null or a
// value of the wrong kind leaves the field at its default.
//
//   std::shared_ptr<BaseSetting> base = decodeModel<BaseSetting>(json);  // none unless an object
//   nlohmann::json back = encodeModel(*base);                            // absent optionals left
//   out auto list = decodeModelList<CameraSummaryModel>(array);              // the envelope's list
//   form

#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <tuple>
#include <vector>

#include "model/mapper/FieldCodec.h"

namespace camclient::model {

namespace detail {

template <class Tuple, std::size_t... I>
constexpr bool keysUnique(const Tuple& fields, std::index_sequence<I...>) {
  const std::string_view keys[] = {std::string_view{}, std::get<I>(fields).key...};
  constexpr std::size_t n = sizeof...(I);
  for (std::size_t a = 1; a <= n; ++a) {
    for (std::size_t b = a + 1; b <= n; ++b) {
      if (keys[a] == keys[b]) return false;
    }
  }
  return true;
}

template <Model M>
constexpr bool tableIsSound() {
  constexpr auto fields = M::modelFields();
  return keysUnique(fields, std::make_index_sequence<std::tuple_size_v<decltype(fields)>>{});
}

template <Model M, class F>
void forEachField(F&& f) {
  static_assert(tableIsSound<M>(), "a field table lists one member twice");
  std::apply([&](const auto&... field) { (f(field), ...); }, M::modelFields());
}

}  // namespace detail

// Fills `model` from a JSON object; fields whose key is absent keep their
// current value. Returns false (and changes nothing) when `json` is not an
// object.
template <Model M>
bool decodeInto(M& model, const nlohmann::json& json, DecodeReport* report) {
  if (!json.is_object()) return false;
  detail::forEachField<M>([&](const auto& field) {
    using T = typename std::decay_t<decltype(field)>::Type;
    const auto it = json.find(field.key);
    if (it == json.end() || it->is_null()) return;
    if (!FieldCodec<T>::decode(*it, model.*(field.member), report) && report)
      ++report->wrongKindFields;
  });
  return true;
}

// A new model filled from `json`, or none when `json` is not an object.
template <Model M>
std::shared_ptr<M> decodeModel(const nlohmann::json& json, DecodeReport* report = nullptr) {
  if (!json.is_object()) return nullptr;
  auto model = std::make_shared<M>();
  decodeInto(*model, json, report);
  return model;
}

// The list operation of the response envelope: none unless `json` is an
// array; otherwise one entry per element in order, an entry being none where
// the element is not an object (the caller decides what a gap means).
template <Model M>
std::optional<std::vector<std::shared_ptr<M>>> decodeModelList(const nlohmann::json& json,
                                                               DecodeReport* report = nullptr) {
  if (!json.is_array()) return std::nullopt;
  std::vector<std::shared_ptr<M>> list;
  list.reserve(json.size());
  for (const auto& element : json) list.push_back(decodeModel<M>(element, report));
  return list;
}

// The JSON object of a model: every field under its own name, absent
// optionals and empty model references left out.
template <Model M>
nlohmann::json encodeModel(const M& model) {
  auto json = nlohmann::json::object();
  detail::forEachField<M>([&](const auto& field) {
    using T = typename std::decay_t<decltype(field)>::Type;
    const T& value = model.*(field.member);
    if (fieldPresent(value)) json[std::string(field.key)] = FieldCodec<T>::encode(value);
  });
  return json;
}

// The JSON keys of a model's field table, in declaration order.
template <Model M>
std::vector<std::string_view> modelFieldKeys() {
  std::vector<std::string_view> keys;
  detail::forEachField<M>([&](const auto& field) { keys.push_back(field.key); });
  return keys;
}

// Field-by-field equality; nested models and lists of models compare by
// content, not by reference.
template <Model M>
bool modelsEqual(const M& lhs, const M& rhs) {
  bool equal = true;
  detail::forEachField<M>([&](const auto& field) {
    using T = typename std::decay_t<decltype(field)>::Type;
    if (equal) equal = FieldCodec<T>::equal(lhs.*(field.member), rhs.*(field.member));
  });
  return equal;
}

}  // namespace camclient::model
