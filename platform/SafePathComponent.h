// Turns a name that comes from outside (an account name, a camera id) into
// one folder or file name that stays inside the folder it is joined to.
#pragma once

#include <string>
#include <string_view>

namespace platform {

// The name itself when it is already a plain component; otherwise the same
// text with each offending byte written as "%XX" (upper-case hexadecimal):
// "/" and NUL anywhere, "%" anywhere (so two different names never map to
// the same component), and a leading ".", which rules out ".", ".." and
// hidden entries. The empty name becomes "%", which no other name gives.
// The mapping is fixed, so a folder made for a name is found again by it.
std::string safePathComponent(std::string_view name);

}  // namespace platform
