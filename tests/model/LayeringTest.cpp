// The data model builds without a display: no file under model/ may include
// a Qt header.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace {

TEST(ModelLayering, IncludesNoQtHeader) {
  const std::regex qtInclude(R"(^\s*#\s*include\s*[<"](Qt\w*/|Q[A-Z]\w*(\.h)?[>"]))");
  std::size_t files = 0;
  for (const auto& entry :
       std::filesystem::recursive_directory_iterator(std::filesystem::path(CAMCLIENT_SOURCE_DIR) / "model")) {
    const auto ext = entry.path().extension();
    if (ext != ".h" && ext != ".cpp") continue;
    ++files;
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      EXPECT_FALSE(std::regex_search(line, qtInclude)) << entry.path() << ":" << number << ": " << line;
    }
  }
  EXPECT_GT(files, 0u);
}

}  // namespace
