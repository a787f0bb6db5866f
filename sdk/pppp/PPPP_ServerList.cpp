/*
 * Cuts the text between "p=" and the next ";" at its commas into fixed-size, zero-filled name
 * slots. For "p=a,b;" the ";" is at index 5, so 5 - 0 - 2 = 3 characters, "a,b", are split.
 */
#include "sdk/pppp/PPPP_ServerList.h"

#include <algorithm>
#include <cstring>
#include <string_view>

int PPPP_ParseServerList(const char* list, char names[PPPP_SERVER_COUNT][PPPP_SERVER_NAME_SIZE]) {
  for (int i = 0; i < PPPP_SERVER_COUNT; ++i) {
    std::memset(names[i], 0, PPPP_SERVER_NAME_SIZE);
  }
  if (list == nullptr) {
    return -2;
  }
  const std::string_view text(list);
  const size_t start = text.find("p=");
  if (start == std::string_view::npos) {
    return -2;
  }
  const size_t end = text.find(';', start + 2);
  if (end == std::string_view::npos) {
    return -2;
  }
  std::string_view rest = text.substr(start + 2, end - start - 2);
  // Missing names leave their slots empty, "a,,c" leaves the middle one empty, and names beyond
  // the last slot are ignored.
  for (int slot = 0; slot < PPPP_SERVER_COUNT && !rest.empty(); ++slot) {
    const size_t comma = rest.find(',');
    const std::string_view name = rest.substr(0, comma);
    const size_t n = std::min<size_t>(name.size(), PPPP_SERVER_NAME_SIZE - 1);
    std::memcpy(names[slot], name.data(), n);
    rest = comma == std::string_view::npos ? std::string_view{} : rest.substr(comma + 1);
  }
  return 0;
}
