/*
 * Escapes a name byte by byte in one pass, without looking at the file system.
 */
#include "platform/SafePathComponent.h"

namespace platform {

std::string safePathComponent(std::string_view name) {
  if (name.empty()) return "%";
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(name.size());
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto byte = static_cast<unsigned char>(name[i]);
    // "a/b" becomes "a%2Fb", ".." becomes "%2E." and "50%" becomes "50%25"; a dot after the first
    // byte stays.
    const bool offending = byte == '/' || byte == '\0' || byte == '%' || (i == 0 && byte == '.');
    if (!offending) {
      out.push_back(static_cast<char>(byte));
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[byte >> 4]);
    out.push_back(kHex[byte & 0x0F]);
  }
  return out;
}

}  // namespace platform
