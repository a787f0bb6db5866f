/*
 * Runs a table of names through safePathComponent and checks that each comes out as one path
 * component directly inside its folder. The table pins the exact escapes; the loop then checks the
 * properties that matter for every entry: no slash, no NUL, no leading dot, a repeatable result
 * and no two names sharing one.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "platform/SafePathComponent.h"

namespace fs = std::filesystem;
using platform::safePathComponent;

namespace {

struct Case {
  std::string name;
  std::string expected;
};

std::vector<Case> cases() {
  using namespace std::string_literals;
  // The s suffix keeps an embedded NUL: "x\0y"s has three characters, where a plain literal would
  // stop after x.
  return {
      {"ana@example.com", "ana@example.com"},  // ordinary names are kept as they are
      {"+8613800138000", "+8613800138000"},
      {"Zoë 東京", "Zoë 東京"},
      {"a.b", "a.b"},  // a dot inside the name is harmless
      {"", "%"},
      {".", "%2E"},
      {"..", "%2E."},
      {".hidden", "%2Ehidden"},
      {"../../etc", "%2E.%2F..%2Fetc"},
      {"/etc/passwd", "%2Fetc%2Fpasswd"},
      {"a/b", "a%2Fb"},
      {"a%2Fb", "a%252Fb"},  // a literal escape does not meet the escaped slash above
      {"x\0y"s, "x%00y"},
      {"\0"s, "%00"},
  };
}

TEST(SafePathComponentTest, MapsEachNameToOneComponentInsideItsFolder) {
  const fs::path folder = "/home/u/Documents";
  std::set<std::string> seen;
  for (const auto& c : cases()) {
    SCOPED_TRACE(c.expected);
    const std::string component = safePathComponent(c.name);
    EXPECT_EQ(component, c.expected);
    EXPECT_EQ(component.find('/'), std::string::npos);
    EXPECT_EQ(component.find('\0'), std::string::npos);
    EXPECT_FALSE(component.starts_with('.'));
    // Resolves dots as text, without the disk; a bare ".." would leave /home/u as the parent.
    const fs::path joined = (folder / component).lexically_normal();
    EXPECT_EQ(joined.parent_path(), folder);
    EXPECT_EQ(safePathComponent(c.name), component) << "the mapping must be stable";
    EXPECT_TRUE(seen.insert(component).second) << "two names share a component";
  }
}

}  // namespace
