// Small file-system steps shared by the platform layer: the home folder,
// making folders, and replacing a file whole (temporary file + rename).
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace platform::file_io {

// $HOME, or the home folder of the password database when HOME is unset or
// empty; "/" when neither is known.
std::filesystem::path homeDirectory();

// "<what> <path>: <strerror(errno)>", for error messages.
std::string errnoText(std::string_view what, const std::filesystem::path& path);

// Makes each missing folder of `dir` with `mode` (less the umask). True when
// `dir` is a folder afterwards; otherwise `error` says why.
bool makeFolders(const std::filesystem::path& dir, mode_t mode, std::string& error);

// Writes `bytes` to a temporary file in the target's folder (made with
// `folderMode` when missing), flushes it to disk and renames it over `file`:
// the file is replaced whole or not at all, and a failure (a full disk
// included) leaves what was there before. The new file has mode 0600.
bool writeAtomically(const std::filesystem::path& file, std::string_view bytes, std::string& error,
                     mode_t folderMode);

}  // namespace platform::file_io
