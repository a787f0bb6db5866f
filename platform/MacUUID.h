// The identifier of this machine that the client sends as its agent token.
#pragma once

#include <filesystem>
#include <string>

namespace platform {

class MacUUID {
 public:
  // The machine's identifier for this application: a 36-character upper-case
  // UUID text (8-4-4-4-12 hexadecimal digits), the same on every call and
  // every run. It is derived from /etc/machine-id by HMAC-SHA256 under this
  // application's label, so the machine id itself never leaves the machine
  // and other programs cannot link the two. When the file is missing,
  // unreadable or not a machine id, a fixed identifier derived the same way
  // is returned. Runs no program.
  static std::string uuidForDevice();
  static std::string uuidForDevice(const std::filesystem::path& machineIdFile);
};

}  // namespace platform
