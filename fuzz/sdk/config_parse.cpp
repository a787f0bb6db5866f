// Fuzzes the configuration-file reader and editor. Input: a section name up
// to the first line end, a key up to the second, then the file's content.
// Besides not crashing, a value that was set must read back, and every
// call must return one of its documented results.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "sdk/src/PPPP_Config.h"

namespace {

void require(bool condition) {
  if (!condition) {
    std::abort();
  }
}

// Folder for the scratch file: memory-backed when possible, so the syncs of
// each rewrite stay cheap.
std::string scratchFolder() {
  if (::access("/dev/shm", W_OK) == 0) {
    return "/dev/shm";
  }
  const char* tmp = std::getenv("TMPDIR");
  return tmp != nullptr && *tmp != '\0' ? tmp : "/tmp";
}

std::string_view takeLine(std::string_view& input) {
  const auto end = input.find('\n');
  const std::string_view line = input.substr(0, end);
  input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
  return line;
}

bool writeAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n <= 0) {
      return false;
    }
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Mirrors the rule of what ConfSetValue accepts as a name.
bool writableNames(const std::string& section, const std::string& key) {
  const auto trimmed = [](const std::string& s) {
    const auto first = s.find_first_not_of(" \t");
    const auto last = s.find_last_not_of(" \t\r\n");
    return first == std::string::npos || last < first ? std::string()
                                                      : s.substr(first, last - first + 1);
  };
  const std::string s = trimmed(section);
  const std::string k = trimmed(key);
  return !s.empty() && !k.empty() && section.find_first_of("\r\n") == std::string::npos &&
         key.find_first_of("\r\n=") == std::string::npos && k[0] != '#' && k[0] != '[';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  // Names are C strings: cut them at a NUL the way the callee would see them.
  const std::string section(std::string(takeLine(input)).c_str());
  const std::string key(std::string(takeLine(input)).c_str());

  std::string path = scratchFolder() + "/config_parse.XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd < 0) {
    return 0;
  }
  const bool written = writeAll(fd, input);
  ::close(fd);
  if (!written) {
    ::unlink(path.c_str());
    return 0;
  }

  char value[64] = {};
  const int got = ConfGetValue(path.c_str(), section.c_str(), key.c_str(), "%63s", value);
  require(got == 0 || got == 1);

  // Big enough for every entry line: each is the section, the trimmed line
  // and three separators.
  const std::size_t lines =
      static_cast<std::size_t>(std::count(input.begin(), input.end(), '\n')) + 1;
  std::vector<char> all(lines * (section.size() + 3) + input.size() + 1);
  const int found = ConfGetSection(path.c_str(), section.c_str(), all.data(), all.size());
  require(found == 0 || found == 1);
  require(std::strlen(all.data()) < all.size());
  char small[48];
  const int smallFound = ConfGetSection(path.c_str(), section.c_str(), small, sizeof small);
  require(smallFound == found || smallFound == -3);

  if (writableNames(section, key)) {
    require(ConfSetValue(path.c_str(), section.c_str(), key.c_str(), "%s", "fuzzvalue") == 0);
    char readBack[64] = {};
    require(ConfGetValue(path.c_str(), section.c_str(), key.c_str(), "%63s", readBack) == 1);
    require(std::strcmp(readBack, "fuzzvalue") == 0);
    require(ConfDeleteKey(path.c_str(), section.c_str(), key.c_str()) == 0);
  } else {
    require(ConfSetValue(path.c_str(), section.c_str(), key.c_str(), "%s", "v") == -4);
  }
  ::unlink(path.c_str());
  return 0;
}
