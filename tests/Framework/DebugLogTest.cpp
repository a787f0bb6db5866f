/*
 * Checks the text of a debug-log entry: first from debugLogText with a fixed place and message,
 * then through the macro, which fills in the place itself and writes to standard output.
 */
#include <gtest/gtest.h>

#include "Framework/DebugLog.h"

namespace camclient::cloud {
namespace {

TEST(DebugLog, NamesTheFileWithoutItsExtensionWordThenFunctionAndLine) {
  EXPECT_EQ(debugLogText("/src/cloud/http/VXNetClient.cpp", "postRequest", 42, "status 200"),
            "VXNetClient.postRequest[42]:\nstatus 200\n");
  // The word "cpp" goes wherever it stands, at the front of the name too, while the dot before the
  // extension stays and becomes the separator: "cppHelpers.cpp" gives "Helpers." and then "f". An
  // empty message still gets its own line.
  EXPECT_EQ(debugLogText("cppHelpers.cpp", "f", 1, ""), "Helpers.f[1]:\n\n");
}

TEST(DebugLog, PrintsTheMessageInItsTextualForm) {
  ::testing::internal::CaptureStdout();
  CAMCLIENT_DEBUG_LOG(404);
  const std::string out = ::testing::internal::GetCapturedStdout();
  // rfind with position 0 can match only at the start of the output. The line number is left out
  // of the comparison, so this test may move within the file.
  EXPECT_EQ(out.rfind("DebugLogTest.TestBody[", 0), 0u) << out;
  EXPECT_NE(out.find("]:\n404\n"), std::string::npos);
}

}  // namespace
}  // namespace camclient::cloud
