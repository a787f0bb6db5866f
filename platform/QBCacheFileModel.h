// One entry of a folder listing: its path and name, and its kind and size
// text, both worked out from the file at each call.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

enum class FileKind : std::int64_t;

class QBCacheFileModel {
 public:
  const std::string& filePath() const { return filePath_; }
  void setFilePath(std::string path) { filePath_ = std::move(path); }
  const std::string& fileName() const { return fileName_; }
  void setFileName(std::string name) { fileName_ = std::move(name); }

  // The kind of filePath() by the file-kind table.
  FileKind fileType() const;
  // For a file of a known kind its size text; otherwise (a folder, a file of
  // no known kind) the size text of everything below it.
  std::optional<std::string> fileSize() const;

  // Progress of a list view showing the entry.
  float fileProgress() const { return fileProgress_; }
  void setFileProgress(float progress) { fileProgress_ = progress; }
  bool fileProgressShow() const { return fileProgressShow_; }
  void setFileProgressShow(bool show) { fileProgressShow_ = show; }

 private:
  std::string filePath_;
  std::string fileName_;
  float fileProgress_ = 0;
  bool fileProgressShow_ = false;
};

}  // namespace platform
