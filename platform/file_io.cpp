/*
 * Finds the home folder, makes folder paths and replaces files through a temporary file.
 * writeAtomically calls makeFolders first, then writeAll; the flush and the rename follow only
 * while every earlier step has succeeded. Failures come back as false plus a text, mostly from
 * errnoText, which reads errno and so must run before another call changes it.
 */
#include "platform/file_io.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace platform::file_io {
namespace {

namespace fs = std::filesystem;

bool writeAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A write may take only part: after 4 of 10 bytes, the loop goes on with the other 6.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

fs::path homeDirectory() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir) {
    return found->pw_dir;
  }
  return "/";
}

std::string errnoText(std::string_view what, const fs::path& path) {
  return std::string(what) + " " + path.string() + ": " + std::strerror(errno);
}

bool makeFolders(const fs::path& dir, mode_t mode, std::string& error) {
  fs::path partial;
  for (const auto& part : dir) {
    partial /= part;
    // For "/a/b" this tries "/", "/a", then "/a/b". EEXIST also covers a plain file of that name,
    // so the stat below decides.
    if (::mkdir(partial.c_str(), mode) != 0 && errno != EEXIST) {
      error = errnoText("cannot make the folder", partial);
      return false;
    }
  }
  struct stat info {};
  if (::stat(dir.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = "not a folder: " + dir.string();
    return false;
  }
  return true;
}

bool writeAtomically(const fs::path& file, std::string_view bytes, std::string& error,
                     mode_t folderMode) {
  const fs::path dir = file.parent_path().empty() ? fs::path(".") : file.parent_path();
  if (!makeFolders(dir, folderMode, error)) return false;
  // Built up piece by piece: GCC 12 warns wrongly (-Wrestrict) of `"." + name` here.
  std::string tempName = ".";
  tempName += file.filename().string();
  // "/a/b.txt" gives "/a/.b.txt.XXXXXX"; mkstemp fills in the X's in place, so `pattern` then
  // holds the real name. Sharing the target's folder keeps the rename within one directory.
  tempName += ".XXXXXX";
  std::string pattern = (dir / tempName).string();
  const int fd = ::mkstemp(pattern.data());  // mode 0600
  if (fd < 0) {
    error = errnoText("cannot make a temporary file in", dir);
    return false;
  }
  const fs::path temp = pattern;
  bool ok = writeAll(fd, bytes);
  if (!ok) error = errnoText("cannot write", temp);
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    error = errnoText("cannot flush", temp);
  }
  // Closes even after a failure, so the descriptor is not leaked; testing `ok` keeps the first
  // error's text.
  if (::close(fd) != 0 && ok) {
    ok = false;
    error = errnoText("cannot close", temp);
  }
  if (ok && ::rename(temp.c_str(), file.c_str()) != 0) {
    ok = false;
    error = errnoText("cannot rename the temporary file to", file);
  }
  if (!ok) {
    ::unlink(temp.c_str());
    return false;
  }
  // Make the rename itself durable.
  if (const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
    ::fsync(dirFd);
    ::close(dirFd);
  }
  return true;
}

}  // namespace platform::file_io
