/*
 * Checks the members of a request's JSON data by kind and reads text lists from it, keeping no
 * state.
 */
#include "testbed/cloud-sim/DataShape.h"

namespace cloudsim {
namespace {

bool hasKind(const nlohmann::json& value, Kind kind) {
  switch (kind) {
    case Kind::Text:
      return value.is_string();
    case Kind::Boolean:
      return value.is_boolean();
    case Kind::Object:
      return value.is_object();
    case Kind::TextList:
    case Kind::ObjectList:
      if (!value.is_array()) return false;
      // An empty list passes as either kind of list.
      for (const auto& element : value) {
        if (kind == Kind::TextList ? !element.is_string() : !element.is_object()) return false;
      }
      return true;
  }
  return false;
}

}  // namespace

std::optional<std::string> shapeProblem(const nlohmann::json& data,
                                        std::initializer_list<Member> members) {
  for (const auto& m : members) {
    // find gives end() on data that is not an object, so such data is reported as lacking its
    // first member.
    const auto it = data.find(m.key);
    if (it == data.end()) return std::string("data lacks \"") + m.key + "\"";
    if (!hasKind(*it, m.kind)) return std::string("data \"") + m.key + "\" is of the wrong kind";
  }
  return std::nullopt;
}

std::vector<std::string> textList(const nlohmann::json& data, const char* key) {
  std::vector<std::string> texts;
  const auto it = data.find(key);
  if (it == data.end() || !it->is_array()) return texts;
  for (const auto& element : *it) {
    // One non-text drops the texts already collected, so callers never get part of a list.
    if (!element.is_string()) return {};
    texts.push_back(element.get<std::string>());
  }
  return texts;
}

}  // namespace cloudsim
