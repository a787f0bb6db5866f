/*
 * Builds a file's new content under a temporary name and swaps it in by rename. The constructor
 * opens the stream, the caller fills it, and commit() flushes, syncs, closes, renames and finally
 * syncs the folder. The destructor closes whatever is still open and removes the temporary file
 * unless the rename took place.
 */
#include "sdk/src/ReplacementFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>

namespace {

// Folder part of a path, with its trailing "/" ("" for a bare file name, which
// lives in the current folder).
std::string folderPrefix(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Makes a finished rename durable: the folder entry itself must reach the disk.
bool syncFolder(const std::string& prefix) {
  const std::string folder = prefix.empty() ? std::string(".") : prefix;
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  return ::close(fd) == 0 && synced;
}

}  // namespace

ReplacementFile::ReplacementFile(std::string target) : target_(std::move(target)) {
  std::string name = folderPrefix(target_) + "~conf.conf.XXXXXX";
  // mkostemp overwrites the six X characters in `name`, which from then on holds the real path.
  const int fd = ::mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    return;
  }
  stream_ = ::fdopen(fd, "w");
  if (stream_ == nullptr) {
    ::close(fd);
    ::unlink(name.c_str());
    return;
  }
  // Set only once the stream exists; an empty path tells the destructor there is nothing to
  // remove.
  tempPath_ = std::move(name);
}

ReplacementFile::~ReplacementFile() {
  closeStream();
  if (!committed_ && !tempPath_.empty()) {
    ::unlink(tempPath_.c_str());
  }
}

bool ReplacementFile::copyPermissionsFrom(int fd) {
  struct stat original {};
  if (stream_ == nullptr || ::fstat(fd, &original) != 0) {
    return false;
  }
  // The mask drops the file type bits and keeps set-id, sticky and rwx bits.
  return ::fchmod(::fileno(stream_), original.st_mode & 07777) == 0;
}

bool ReplacementFile::closeStream() {
  if (stream_ == nullptr) {
    return true;
  }
  const bool closed = std::fclose(stream_) == 0;
  stream_ = nullptr;
  return closed;
}

bool ReplacementFile::commit() {
  if (stream_ == nullptr || committed_) {
    return false;
  }
  const bool written =
      std::fflush(stream_) == 0 && std::ferror(stream_) == 0 && ::fsync(::fileno(stream_)) == 0;
  // closeStream() comes first in the test so that the stream is closed even when flushing failed.
  if (!closeStream() || !written) {
    return false;
  }
  if (::rename(tempPath_.c_str(), target_.c_str()) != 0) {
    return false;
  }
  // Set before the folder sync: if that sync fails, commit() returns false although the target is
  // already replaced.
  committed_ = true;
  return syncFolder(folderPrefix(target_));
}
