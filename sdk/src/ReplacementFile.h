#pragma once
// A new version of a file, written under a fresh temporary name in the same
// folder and moved over the original in one rename. Until commit() succeeds
// the original is untouched; a replacement that is never committed is
// removed again.

#include <cstdio>
#include <string>

class ReplacementFile {
 public:
  // Creates the temporary file next to `target` (mkstemp, so the name is
  // unpredictable and the file is new and private). isOpen() reports
  // whether that worked.
  explicit ReplacementFile(std::string target);
  ~ReplacementFile();
  ReplacementFile(const ReplacementFile&) = delete;
  ReplacementFile& operator=(const ReplacementFile&) = delete;

  bool isOpen() const { return stream_ != nullptr; }
  // Stream to write the new content to; valid while isOpen().
  std::FILE* stream() const { return stream_; }

  // Gives the replacement the permission bits of the open file `fd` (the
  // original), so rewriting does not change who may read it.
  bool copyPermissionsFrom(int fd);

  // Flushes and syncs the content, renames it over the target and syncs
  // the folder. False when any step failed.
  bool commit();

 private:
  bool closeStream();

  std::string target_;
  std::string tempPath_;
  std::FILE* stream_ = nullptr;
  bool committed_ = false;
};
