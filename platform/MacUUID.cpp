#include "platform/MacUUID.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>
#include <optional>

#include "platform/crypto.h"

namespace platform {
namespace {

// Not a secret: it only makes this application's identifier differ from what
// another program derives from the same machine id.
constexpr std::string_view kApplicationLabel = "camclient agent token v1";
constexpr std::string_view kNoMachineId = "no machine id";

// The 32 lower-case hexadecimal digits of the file, or nothing.
std::optional<std::string> readMachineId(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  // A machine id is 32 digits and a newline: read a little more than that, so
  // that anything longer is seen and refused, and never more.
  std::array<char, 64> buffer{};
  in.read(buffer.data(), buffer.size());
  std::string_view text(buffer.data(), static_cast<std::size_t>(in.gcount()));
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.remove_suffix(1);
  }
  if (text.size() != 32) return std::nullopt;
  std::string id;
  for (char c : text) {
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    id.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return id;
}

std::string uuidText(std::string_view source) {
  const auto digest = crypto::hmacSha256(kApplicationLabel, source);
  std::array<std::uint8_t, 16> bytes{};
  std::copy_n(digest.begin(), bytes.size(), bytes.begin());
  // Mark it as a name-derived UUID of our own kind (version 8, RFC 9562 variant).
  bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0f) | 0x80);
  bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3f) | 0x80);
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(36);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    out.push_back(kDigits[bytes[i] >> 4]);
    out.push_back(kDigits[bytes[i] & 0x0f]);
  }
  return out;
}

}  // namespace

std::string MacUUID::uuidForDevice() { return uuidForDevice("/etc/machine-id"); }

std::string MacUUID::uuidForDevice(const std::filesystem::path& machineIdFile) {
  const auto id = readMachineId(machineIdFile);
  return uuidText(id ? std::string_view(*id) : kNoMachineId);
}

}  // namespace platform
