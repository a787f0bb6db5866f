#pragma once
// The field table of a model: one entry per member, whose JSON key is the
// member's own name. Declare it inside the model with
//
//   struct OriAccount : ResultModel {
//     std::optional<std::string> uid;
//     std::optional<std::string> username;
//     CAMCLIENT_MODEL_FIELDS(OriAccount, uid, username)
//   };
//
// Decoding, encoding and equality (operator==) all come from this table.

#include <string_view>
#include <tuple>
#include <type_traits>

#include "model/mapper/ForEachMacro.h"

namespace camclient::model {

template <class Owner, class T>
struct FieldDesc {
  using Type = T;
  std::string_view key;
  T Owner::*member;
};

template <class Owner, class T>
constexpr FieldDesc<Owner, T> fieldDesc(std::string_view key, T Owner::*member) {
  return {key, member};
}

// A model is a class with its own field table (not one inherited from a base).
template <class M>
concept Model = requires {
  typename M::ModelSelf;
  M::modelFields();
}
&&std::is_same_v<typename M::ModelSelf, M>;

template <Model M>
bool modelsEqual(const M& lhs, const M& rhs);

}  // namespace camclient::model

#define CAMCLIENT_MODEL_FIELD_ENTRY(Type, member) \
  ::camclient::model::fieldDesc(#member, &Type::member)

#define CAMCLIENT_MODEL_FIELDS(Type, ...)                                                          \
  using ModelSelf = Type;                                                                          \
  static constexpr auto modelFields() {                                                            \
    return std::make_tuple(CAMCLIENT_PP_FOR_EACH(CAMCLIENT_MODEL_FIELD_ENTRY, Type, __VA_ARGS__)); \
  }                                                                                                \
  friend bool operator==(const Type& lhs, const Type& rhs) {                                       \
    return ::camclient::model::modelsEqual(lhs, rhs);                                              \
  }
