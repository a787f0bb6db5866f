/*
 * Checks that the identifier derived from a machine-id file is repeatable, well formed and one
 * fixed value for unusable input. The tests write contents to files in a temporary folder and pass
 * their paths on; the last one uses the machine's own file.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>

#include "fixtures/system/TempDir.h"
#include "platform/MacUUID.h"

using platform::MacUUID;

namespace {

class MacUUIDTest : public ::testing::Test {
 protected:
  std::filesystem::path machineId(std::string_view content) {
    // Every call makes a new file, so equal results show that the content counts and not the path.
    const auto file = temp.path() / ("machine-id-" + std::to_string(count++));
    std::ofstream(file, std::ios::binary) << content;
    return file;
  }
  fixtures::TempDir temp;
  int count = 0;
};

// Upper-case digits only, with 8 as the version digit and 8, 9, A or B as the variant digit: the
// groups 83FC and BEA9 below fit.
bool wellFormed(const std::string& uuid) {
  static const std::regex form(
      "[0-9A-F]{8}-[0-9A-F]{4}-8[0-9A-F]{3}-[89AB][0-9A-F]{3}-[0-9A-F]{12}");
  return std::regex_match(uuid, form);
}

// Fixed values: a change of the derivation would change every machine's
// agent token, and the cloud would see new devices.
TEST_F(MacUUIDTest, DerivationIsFixed) {
  const auto file = machineId("0123456789abcdef0123456789abcdef\n");
  EXPECT_EQ(MacUUID::uuidForDevice(file), "15874037-1D24-83FC-BEA9-9EF778A9AAA1");
  EXPECT_EQ(MacUUID::uuidForDevice(temp.path() / "missing"),
            "5A4CFE5F-81CB-8FBA-9B8B-497A856AF60F");
}

TEST_F(MacUUIDTest, StableAndDistinctPerMachineWithoutRevealingTheId) {
  const std::string id = "4c2e1f9a0b8d4e7f9a1b2c3d4e5f6a7b";
  const auto a = MacUUID::uuidForDevice(machineId(id + "\n"));
  EXPECT_TRUE(wellFormed(a)) << a;
  EXPECT_EQ(a.size(), 36u);
  EXPECT_EQ(MacUUID::uuidForDevice(machineId(id + "\n")), a);
  EXPECT_EQ(MacUUID::uuidForDevice(machineId(id)), a);  // newline or not
  std::string upper = id;
  for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_EQ(MacUUID::uuidForDevice(machineId(upper + "\n")), a);

  // Differs from the first id in its last digit only.
  const auto b = MacUUID::uuidForDevice(machineId("4c2e1f9a0b8d4e7f9a1b2c3d4e5f6a7c\n"));
  EXPECT_NE(a, b);
  std::string plain = a;
  // Without the hyphens, a piece of the id that spans two groups would be found too.
  std::erase(plain, '-');
  EXPECT_EQ(plain.find("4C2E1F9A"), std::string::npos);
}

TEST_F(MacUUIDTest, AnythingButAMachineIdGivesTheFixedFallback) {
  // The result for a missing file is the reference that all the entries below must equal.
  const std::string fallback = MacUUID::uuidForDevice(temp.path() / "missing");
  EXPECT_TRUE(wellFormed(fallback)) << fallback;
  const std::vector<std::filesystem::path> unusable = {
      machineId(""),
      machineId("uninitialized\n"),
      machineId("0123456789abcdef0123456789abcde\n"),    // 31 digits
      machineId("0123456789abcdef0123456789abcdef0\n"),  // 33 digits
      machineId("0123456789abcdef0123456789abcdeg\n"),   // not hexadecimal
      machineId(std::string(1 << 20, 'a')),              // far too long: read no further
      machineId(std::string("0123456789abcdef") + '\0' + "123456789abcde"),  // NUL inside
      temp.path(),                                                           // a folder
  };
  for (const auto& file : unusable) {
    EXPECT_EQ(MacUUID::uuidForDevice(file), fallback) << file;
  }
}

TEST(MacUUID, DefaultReadsThisMachine) {
  const auto uuid = MacUUID::uuidForDevice();
  EXPECT_TRUE(wellFormed(uuid)) << uuid;
  // Also holds where /etc/machine-id is unusable, since both calls then give the fallback.
  EXPECT_EQ(uuid, MacUUID::uuidForDevice("/etc/machine-id"));
}

}  // namespace
