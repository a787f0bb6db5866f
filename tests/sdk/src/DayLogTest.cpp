// The hourly day log: file names, line format, appending, truncation.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

#include "sdk/src/PPPP_Log.h"
#include "tests/sdk/src/TempFolder.h"

namespace {

// std::tm counts years from 1900 and months from 0, so 2024 and 5 become 124 and 4. The remaining
// fields, such as the weekday, stay zero.
std::tm localTime(int year, int month, int day, int hour, int minute, int second) {
  std::tm when{};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = minute;
  when.tm_sec = second;
  return when;
}

class DayLog : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }
  TempFolder folder;
};

// The name is day then hour: 3 May at 14:05 and at 14:59 both go to 0314.log, in call order, and
// 31 December at 9:00 goes to 3109.log. The month is only in the line's timestamp. "100%%" shows
// that a message without arguments is still treated as a format.
TEST_F(DayLog, FileIsNamedAfterDayAndHourAndLinesAppend) {
  const std::tm at1405 = localTime(2024, 5, 3, 14, 5, 9);
  LogToFileAt(folder.path().c_str(), at1405, "connect %s: %d", "cam-1", -3);
  LogToFileAt(folder.path().c_str(), localTime(2024, 5, 3, 14, 59, 0), "100%% done");
  LogToFileAt(folder.path().c_str(), localTime(2024, 12, 31, 9, 0, 0), "late");

  EXPECT_EQ(folder.entries(), (std::vector<std::string>{"0314.log", "3109.log"}));
  EXPECT_EQ(readFile(folder.file("0314.log")),
            "[2024-05-03 14:05:09]Loging - connect cam-1: -3\n"
            "[2024-05-03 14:59:00]Loging - 100% done\n");
  EXPECT_EQ(readFile(folder.file("3109.log")), "[2024-12-31 09:00:00]Loging - late\n");
}

// Only the message is cut; the timestamp, the prefix and the line end come on top of the 201
// characters.
TEST_F(DayLog, MessageIsCutTo201Characters) {
  const std::string longText(500, 'm');
  LogToFileAt(folder.path().c_str(), localTime(2024, 1, 2, 3, 4, 5), "%s", longText.c_str());
  EXPECT_EQ(readFile(folder.file("0203.log")),
            "[2024-01-02 03:04:05]Loging - " + std::string(201, 'm') + "\n");
}

TEST_F(DayLog, LogToFileUsesTheLocalTimeNow) {
  const auto hourFile = [](std::time_t t) {
    std::tm local{};
    localtime_r(&t, &local);
    char name[16];
    std::snprintf(name, sizeof name, "%02d%02d.log", local.tm_mday, local.tm_hour);
    return std::string(name);
  };
  const std::time_t before = std::time(nullptr);
  LogToFile(folder.path().c_str(), "now %d", 1);
  const std::time_t after = std::time(nullptr);

  const std::vector<std::string> files = folder.entries();
  ASSERT_EQ(files.size(), 1u);
  // The hour may change between the two clock readings, so the file name of either is accepted.
  EXPECT_TRUE(files[0] == hourFile(before) || files[0] == hourFile(after)) << files[0];
  const std::string line = readFile(folder.file(files[0]));
  EXPECT_EQ(line.size(), std::string("[YYYY-MM-DD HH:MM:SS]Loging - now 1\n").size());
  // The bracketed timestamp takes 21 characters, so the fixed text starts at index 21.
  EXPECT_EQ(line.substr(21), "Loging - now 1\n");
}

// The absent folder must not be created either, and a null folder is ignored in the same way.
TEST_F(DayLog, UnwritableFolderIsSkippedSilently) {
  LogToFile(folder.file("absent").c_str(), "lost");
  LogToFile(nullptr, "lost");
  EXPECT_TRUE(folder.entries().empty());
}

}  // namespace
