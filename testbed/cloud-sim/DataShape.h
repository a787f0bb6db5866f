#pragma once
// Checks of a request's "data" members by kind, shared by the simulated
// device-list, start-up and device services: a member missing or of another
// kind makes the request malformed (code 1001), as the real services answer.

#include <initializer_list>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace cloudsim {

enum class Kind { Text, TextList, Boolean, ObjectList, Object };

struct Member {
  const char* key;
  Kind kind;
};

// The first member that is missing or of another kind, as a message; none
// when all are there.
std::optional<std::string> shapeProblem(const nlohmann::json& data,
                                        std::initializer_list<Member> members);

// The texts of a list member; empty when it is missing or holds a non-text.
std::vector<std::string> textList(const nlohmann::json& data, const char* key);

}  // namespace cloudsim
