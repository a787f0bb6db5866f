// Reading entries and sections of configuration files.
#include <gtest/gtest.h>

#include <string>

#include "sdk/src/PPPP_Config.h"
#include "tests/sdk/src/TempFolder.h"

namespace {

class ConfigRead : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }
  std::string confWith(const std::string& content) {
    const std::string path = folder.file("test.conf");
    writeFile(path, content);
    return path;
  }
  TempFolder folder;
};

const std::string kSample =
    "# camera settings\n"
    "top=outside any section\n"
    "[Net]\n"
    "port = 8080\n"
    "\thost\t=  cam.local  \r\n"
    "#port=1\n"
    "empty =\n"
    "port=9090\n"
    "[ Video ]\n"
    "Fps=25\n"
    "size = 640,480\n"
    "[net]\n"
    "retry=3\n";

TEST_F(ConfigRead, IntegerValuesByCaseInsensitiveSectionAndKey) {
  const std::string path = confWith(kSample);
  struct Case {
    const char* section;
    const char* key;
    int result;
    int value;
  };
  const Case cases[] = {
      {"Net", "Port", 1, 8080},  // spaces around "=" trimmed; first entry wins over 9090
      {"NET", "port", 1, 8080},
      {"video", "FPS", 1, 25},   // header's inner text trimmed
      {"Net", "retry", 1, 3},    // later section of the same name
      {"Net", "Fps", 0, -1},     // key of another section
      {"Audio", "port", 0, -1},  // no such section
      {"Net", "missing", 0, -1},
      {"Net", "top", 0, -1},    // entries before the first header belong to none
      {"Net", "empty", 0, -1},  // empty value converts nothing (not -1)
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.section) + "/" + c.key);
    int value = -1;
    EXPECT_EQ(ConfGetValue(path.c_str(), c.section, c.key, "%d", &value), c.result);
    EXPECT_EQ(value, c.value);
  }
}

TEST_F(ConfigRead, TextAndSeveralConversions) {
  const std::string path = confWith(kSample);
  char host[32] = {};
  EXPECT_EQ(ConfGetValue(path.c_str(), "net", "HOST", "%31s", host), 1);
  EXPECT_STREQ(host, "cam.local");

  int width = 0;
  int height = 0;
  EXPECT_EQ(ConfGetValue(path.c_str(), "Video", "size", "%d,%d", &width, &height), 2);
  EXPECT_EQ(width, 640);
  EXPECT_EQ(height, 480);
}

TEST_F(ConfigRead, LongLinesStayWhole) {
  // A line of more than 2047 characters whose tail looks like a header: read
  // in pieces, the tail would open section B and swallow the next entry.
  const std::string longValue = std::string(2042, 'v') + "[B]";
  const std::string path = confWith("[A]\nlong=" + longValue + "\nnext=7\n");
  std::string read(4096, '\0');
  ASSERT_EQ(ConfGetValue(path.c_str(), "A", "long", "%4095s", read.data()), 1);
  EXPECT_EQ(std::string(read.c_str()), longValue);
  int next = 0;
  EXPECT_EQ(ConfGetValue(path.c_str(), "A", "next", "%d", &next), 1);
  EXPECT_EQ(next, 7);
  char buffer[16];
  EXPECT_EQ(ConfGetSection(path.c_str(), "B", buffer, sizeof buffer), 0);
}

TEST_F(ConfigRead, MissingFileAndBadArguments) {
  int value = 0;
  const std::string missing = folder.file("absent.conf");
  EXPECT_EQ(ConfGetValue(missing.c_str(), "Net", "port", "%d", &value), -1);
  char buffer[16];
  EXPECT_EQ(ConfGetSection(missing.c_str(), "Net", buffer, sizeof buffer), -1);
  EXPECT_EQ(ConfGetValue(nullptr, "Net", "port", "%d", &value), -4);
  const std::string path = confWith(kSample);
  EXPECT_EQ(ConfGetSection(path.c_str(), "Net", nullptr, 16), -4);
  EXPECT_EQ(ConfGetSection(path.c_str(), "Net", buffer, 0), -4);
}

TEST_F(ConfigRead, SectionListsEveryEntryOfEverySectionOfThatName) {
  const std::string path = confWith(kSample);
  char buffer[256];
  EXPECT_EQ(ConfGetSection(path.c_str(), "Net", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer,
               "Net port 8080\n"
               "Net host cam.local\n"
               "Net empty \n"
               "Net port 9090\n"
               "Net retry 3\n");

  EXPECT_EQ(ConfGetSection(path.c_str(), "Audio", buffer, sizeof buffer), 0);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ConfigRead, SectionWithoutEntriesIsFound) {
  const std::string path = confWith("[Empty]\n# nothing here\n[Other]\na=1\n");
  char buffer[64] = "stale";
  EXPECT_EQ(ConfGetSection(path.c_str(), "empty", buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "");
}

TEST_F(ConfigRead, SectionTooLargeForTheBufferIsReportedWithWholeLinesOnly) {
  const std::string path = confWith("[S]\nab=1\ncd=2\n");
  // "S ab 1\n" is 7 bytes; with the terminator 8 fit exactly, the second line not.
  char buffer[12];
  EXPECT_EQ(ConfGetSection(path.c_str(), "S", buffer, sizeof buffer), -3);
  EXPECT_STREQ(buffer, "S ab 1\n");

  char exact[15];
  EXPECT_EQ(ConfGetSection(path.c_str(), "S", exact, sizeof exact), 1);
  EXPECT_STREQ(exact, "S ab 1\nS cd 2\n");
}

}  // namespace
