/*
 * Checks the logger through a sink that records messages instead of printing them. The tests log,
 * then compare the recorded lines. Sink and minimum level are shared by the whole process, so
 * TearDown has to put both back.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/log.h"

namespace log = platform::log;

namespace {

struct Line {
  log::Level level;
  std::string tag;
  std::string message;
};

// Records what reaches the sink; restores the defaults afterwards.
class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log::setMinimumLevel(log::Level::Debug);
    // Tag and message arrive as views and are copied to outlive the call. The lambda holds this,
    // so the sink must be replaced before the fixture is destroyed.
    log::setSink([this](log::Level level, std::string_view tag, std::string_view message) {
      std::lock_guard lock(mutex);
      lines.push_back({level, std::string(tag), std::string(message)});
    });
  }
  void TearDown() override {
    log::setSink(log::standardErrorSink());
    log::setMinimumLevel(log::Level::Info);
  }
  std::mutex mutex;
  std::vector<Line> lines;
};

// Counts how often it is formatted.
struct Counted {
  // A pointer, because the logged object is const when it is formatted.
  int* count;
};
std::ostream& operator<<(std::ostream& out, const Counted& c) {
  ++*c.count;
  return out << "counted";
}

TEST_F(LogTest, PartsAreJoinedAndReachTheSink) {
  log::warning("http", "status ", 503, " from ", std::string("host"));
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Warning);
  EXPECT_EQ(lines[0].tag, "http");
  EXPECT_EQ(lines[0].message, "status 503 from host");
}

TEST_F(LogTest, MessagesBelowTheMinimumAreNeitherFormattedNorWritten) {
  log::setMinimumLevel(log::Level::Warning);
  int formatted = 0;
  log::debug("t", Counted{&formatted});
  log::info("t", Counted{&formatted});
  log::error("t", Counted{&formatted});
  // Only the error passes the Warning level, so one of the three objects is formatted.
  EXPECT_EQ(formatted, 1);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].level, log::Level::Error);
}

TEST_F(LogTest, DiscardSinkAndEmptySinkDropEverything) {
  log::setSink(log::discardSink());
  log::error("t", "dropped");
  log::setSink(nullptr);
  log::error("t", "dropped too");
  EXPECT_TRUE(lines.empty());
}

TEST_F(LogTest, ConcurrentWritersEachDeliverWholeLines) {
  std::vector<std::thread> writers;
  for (int t = 0; t < 4; ++t) {
    writers.emplace_back([t] {
      for (int i = 0; i < 200; ++i) log::info("w", t, ":", i);
    });
  }
  for (auto& w : writers) w.join();
  // Four writers with 200 messages each. They are joined by now, so reading needs no lock.
  EXPECT_EQ(lines.size(), 800u);
  for (const auto& line : lines) EXPECT_NE(line.message.find(':'), std::string::npos);
}

}  // namespace
