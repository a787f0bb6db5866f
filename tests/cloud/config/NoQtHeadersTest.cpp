// The cloud client builds without a display: no source of Framework/ or
// cloud/ includes a Qt header.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

TEST(CloudSources, IncludeNoQtHeader) {
  const std::regex qt(R"(^\s*#\s*include\s*[<"](Q[A-Za-z]|Qt)[^>"]*[>"])");
  int files = 0;
  for (const char* folder : {"Framework", "cloud"}) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(std::filesystem::path(CAMCLIENT_SOURCE_DIR) / folder)) {
      if (!entry.is_regular_file()) continue;
      const auto ext = entry.path().extension();
      if (ext != ".h" && ext != ".cpp") continue;
      ++files;
      std::ifstream in(entry.path());
      std::string line;
      for (int n = 1; std::getline(in, line); ++n) {
        EXPECT_FALSE(std::regex_search(line, qt)) << entry.path() << ":" << n << ": " << line;
      }
    }
  }
  EXPECT_GT(files, 10);
}

}  // namespace
