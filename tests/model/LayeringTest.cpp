// The data model builds without a display: no file under model/ may include
// a Qt header.

#include <gtest/gtest.h>

#include "fixtures/system/QtIncludes.h"

namespace {

TEST(ModelLayering, IncludesNoQtHeader) {
  const auto scan = fixtures::scanForQtIncludes(std::filesystem::path(CAMCLIENT_SOURCE_DIR) / "model");
  EXPECT_GT(scan.filesRead, 0u);
  EXPECT_TRUE(scan.offenders.empty()) << ::testing::PrintToString(scan.offenders);
}

}  // namespace
