// The cloud client builds without a display: no source of Framework/ or
// cloud/ includes a Qt header.

#include <gtest/gtest.h>

#include "fixtures/system/QtIncludes.h"

namespace {

TEST(CloudLayering, IncludesNoQtHeader) {
  for (const char* folder : {"Framework", "cloud"}) {
    const auto scan =
        fixtures::scanForQtIncludes(std::filesystem::path(CAMCLIENT_SOURCE_DIR) / folder);
    EXPECT_GT(scan.filesRead, 0u) << folder;
    EXPECT_TRUE(scan.offenders.empty()) << ::testing::PrintToString(scan.offenders);
  }
}

}  // namespace
