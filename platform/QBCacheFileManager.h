// File-system operations the client shares: the user's standard folders,
// existence and folder tests, listings, making and deleting folders, reading
// and writing files, sizes as text, and the kind of a file by its extension.
//
// Stateless: every operation works on its arguments and the file system only,
// so any thread may call it. Paths are texts. An operation on a path that does
// not exist answers "nothing" (nullopt, false, 0 or an empty list) instead of
// failing; folder errors are logged, not thrown.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/QBCacheFileModel.h"

namespace platform {

// The kinds of the file-kind table.
enum class FileKind : std::int64_t { None = 0, Video = 1, Audio = 2, Image = 3, Other = 4 };

struct FileAttributes {
  std::uint64_t size = 0;  // bytes; a folder's own size entry
  bool isDirectory = false;
  bool isSymbolicLink = false;  // the path itself is a link (it is not followed)
  std::time_t modificationTime = 0;
  mode_t permissions = 0;
};

class QBCacheFileManager {
 public:
  // The user's folders. Documents, Pictures and Videos are the XDG user
  // folders (user-dirs.dirs under $XDG_CONFIG_HOME, else ~/Documents,
  // ~/Pictures, ~/Videos); the caches folder is $XDG_CACHE_HOME (~/.cache),
  // the library folder $XDG_DATA_HOME (~/.local/share), the temporary folder
  // $TMPDIR (/tmp).
  static std::string homeDirectoryPath();
  static std::string documentDirectoryPath();
  static std::string picturesDirectoryPath();
  static std::string moviesDirectoryPath();
  static std::string cacheDirectoryPath();
  static std::string libraryDirectoryPath();
  static std::string tmpDirectoryPath();

  static bool isFileExists(std::string_view path);
  static bool isFileDirectoryWithFilePath(std::string_view path);
  // Whether the path ends with one of the system-folder suffixes ("/tmp",
  // "/Library/Preferences", "/Library/Caches/Snapshots", "/Library/Caches",
  // "/Library", "/Documents").
  static bool isFileSystemWithFilePath(std::string_view path);

  // Every path below the folder, at any depth, relative to it, sorted; links
  // are listed but not followed.
  static std::vector<std::string> subPathsWithFilePath(std::string_view folder);
  // The names of the folder's direct entries, sorted; nullopt when it cannot
  // be listed.
  static std::optional<std::vector<std::string>> subFilesPathsWithFilePath(std::string_view folder);
  // The names of the direct entries that are folders (true) or are not (false).
  static std::vector<std::string> filesWithFilePath_isDirectory(std::string_view folder,
                                                                bool directories);
  static std::vector<std::string> subfileDirectionsWithFilePath(std::string_view folder);
  static std::vector<std::string> subfilesWithFilePath(std::string_view folder);

  // For an existing path: the text after its last "/" (nullopt without one).
  static std::optional<std::string> fileNameWithFilePath(std::string_view path);
  // For an existing path: its file name's text from the last "." on, dot
  // included (nullopt when the name has no "."). Only the last component is
  // looked at, so a dotted folder name is never taken for an extension.
  static std::optional<std::string> fileTypeWithFilePath(std::string_view path);
  // The same without the dot.
  static std::optional<std::string> fileTypeExtensionWithFilePath(std::string_view path);

  // The 61 dotted lower-case extensions of the file-kind table, kinds 1 to 4
  // in order.
  static const std::vector<std::string>& fileTypeArray();
  static bool isFilterFileTypeWithFileType(std::string_view dottedExtension);
  // The kind of an existing path by its dotted extension, compared exactly
  // (".MP4" is None); None for a missing path or no extension.
  static FileKind fileTypeReadWithFilePath(std::string_view path);

  // The folder's direct entries (in the order of subFilesPathsWithFilePath)
  // that are either of a kind in the table, or of no kind and with no "." in
  // their name (folders and plain files).
  static std::vector<QBCacheFileModel> fileModelsWithFilePath(std::string_view folder);

  static std::optional<std::vector<std::uint8_t>> readFileWithFilePath(std::string_view path);
  // Replaces the file whole or not at all (missing parent folders are made);
  // false when the data could not be written, and then the old file stays.
  static bool writeFileWithFilePath_data(std::string_view path, std::span<const std::uint8_t> data);

  // folder/name: returned as it is when something exists there; otherwise
  // made as a folder with any missing parents and returned; nullopt (and a
  // log line) when it cannot be made. `name` may hold several components.
  static std::optional<std::string> newFilePathWithPath_name(std::string_view folder,
                                                             std::string_view name);
  static std::optional<std::string> newFilePathDocumentWithName(std::string_view name);
  static std::optional<std::string> newFilePathCacheWithName(std::string_view name);

  // Removes a file, a link (not what it points to) or a folder with all its
  // contents; false when nothing is there or the removal failed.
  static bool deleteFileWithFilePath(std::string_view path);
  static bool deleteFileWithDirectory(std::string_view folder);
  // Deletes the folder's direct entries that are not folders.
  static void deleSubFileItemWithDirectory(std::string_view folder);

  static std::optional<FileAttributes> fileAttributesWithFilePath(std::string_view path);
  static double fileSizeNumberWithFilePath(std::string_view path);
  static std::optional<std::string> fileSizeStringWithFilePath(std::string_view path);
  // Sum of the sizes of every path below the folder (folders with their own
  // size entry); 0 when it does not exist.
  static double fileSizeTotalNumberWithDirectory(std::string_view folder);
  static std::optional<std::string> fileSizeTotalStringWithDirectory(std::string_view folder);
  // > 1 MiB: "%.2fM" of MiB; > 1 KiB: "%.2fKB" of KiB; > 0: "%.2fB"; else nullopt.
  static std::optional<std::string> fileSizeStringConversionWithNumber(double bytes);
};

}  // namespace platform
