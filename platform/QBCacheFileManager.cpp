/*
 * Looks up the user's folders and lists, classifies, measures, reads, writes and deletes files,
 * taking std::filesystem errors through an error_code. The public methods build on a few shared
 * steps: direct listings start at directEntries, extension questions at dottedExtension and the
 * table in kindGroups, and size texts at fileAttributesWithFilePath. Existence is tested on the
 * path itself without following links, while the folder test follows them, so a link to a folder
 * counts as a folder and a dangling link still exists. What stays between calls is constant: the
 * extension tables, built on first use.
 */
#include "platform/QBCacheFileManager.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>

#include "platform/file_io.h"
#include "platform/log.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTag = "files";

// One row of the file-kind table: a kind and the extensions that map to it. Lookups compare these
// texts exactly, so they must be written as dottedExtension returns them, with the leading dot.
struct KindGroup {
  FileKind kind;
  std::vector<std::string> extensions;
};

// Searched in order: an extension listed in two groups belongs to the first.
const std::array<KindGroup, 4>& kindGroups() {
  // The order of the rows decides ties: ".asf" and ".rm" stand in both the Video and the Audio
  // row, so a lookup gives Video.
  static const std::array<KindGroup, 4> groups{{
      {FileKind::Video,
       {".avi", ".dat", ".mkv", ".flv", ".vob", ".mp4", ".m4v", ".mpg", ".mpeg", ".mpe", ".3pg",
        ".mov", ".swf", ".wmv", ".asf", ".asx", ".rm", ".rmvb"}},
      {FileKind::Audio,
       {".wav", ".aif", ".au", ".mp3", ".ram", ".wma", ".mmf", ".amr", ".aac", ".flac", ".midi",
        ".mp3", ".oog", ".cd", ".asf", ".rm", ".real", ".ape", ".vqf"}},
      {FileKind::Image, {".jpg", ".png", ".jpeg", ".gif", ".bmp"}},
      {FileKind::Other,
       {".txt", ".sh", ".doc", ".docx", ".xls", ".xlsx", ".pdf", ".hlp", ".wps", ".rtf", ".html",
        ".htm", ".iso", ".rar", ".zip", ".exe", ".mdf", ".ppt", ".pptx"}},
  }};
  return groups;
}

fs::path toPath(std::string_view text) { return fs::path(std::string(text)); }

// An absolute path from the environment variable, or `fallback`.
fs::path baseDirectory(const char* variable, const fs::path& fallback) {
  // An unset, empty or relative value leads to the fallback, so the result does not depend on the
  // working directory through this variable.
  if (const char* value = std::getenv(variable); value && *value && fs::path(value).is_absolute()) {
    return value;
  }
  return fallback;
}

// The XDG user folder `key` (for instance "DOCUMENTS") from user-dirs.dirs:
// a line KEY="$HOME/..." or KEY="/absolute/path". `fallback` (under the home
// folder) when the file or the line is missing or malformed.
fs::path userDirectory(std::string_view key, std::string_view fallback) {
  const fs::path home = file_io::homeDirectory();
  const fs::path config = baseDirectory("XDG_CONFIG_HOME", home / ".config");
  const std::string prefix = "XDG_" + std::string(key) + "_DIR=";
  // If the file cannot be opened, the stream starts out failed, the loop below does not run and
  // the fallback is returned.
  std::ifstream in(config / "user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    if (!line.starts_with(prefix)) continue;
    std::string_view value = std::string_view(line).substr(prefix.size());
    // Two characters are the minimum so that a lone quote is not taken for both the opening and
    // the closing one. A malformed line is passed over, and a later well-formed line for the same
    // key still counts.
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') continue;
    value = value.substr(1, value.size() - 2);
    if (value == "$HOME") return home;
    // With the home folder /home/u, "$HOME/Docs" becomes /home/u/Docs. Other variables are not
    // expanded: such a line fits no case and the search goes on.
    if (value.starts_with("$HOME/")) return home / fs::path(std::string(value.substr(6)));
    if (!value.empty() && value.front() == '/') return fs::path(std::string(value));
  }
  return home / std::string(fallback);
}

// The last component of the path (the text after the last "/").
std::string_view lastComponent(std::string_view path) {
  // A path ending in "/" gives an empty component. The result is a view into the argument's text
  // and must not outlive it.
  const auto slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The extension runs from the last dot of the last component: "a/b.tar.gz" gives ".gz", ".profile"
// gives ".profile" and "name." gives ".". A result therefore starts with a dot, which
// fileTypeExtensionWithFilePath relies on.
std::optional<std::string> dottedExtension(std::string_view path) {
  const std::string_view name = lastComponent(path);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) return std::nullopt;
  return std::string(name.substr(dot));
}

// The path operator adds a separator only where one is needed, so "/a" and "/a/" both give "/a/b"
// for the name "b". An absolute `name` replaces `folder` altogether.
std::string joined(std::string_view folder, std::string_view name) {
  return (toPath(folder) / toPath(name)).string();
}

// On an error the names read so far are still returned, so callers must look at `ec` before using
// the list as complete.
std::vector<std::string> directEntries(std::string_view folder, std::error_code& ec) {
  std::vector<std::string> names;
  // The constructor and increment both take `ec`, so a missing folder or a failing read ends the
  // loop; a range-based loop would throw on a failed step.
  for (fs::directory_iterator it(toPath(folder), ec), end; !ec && it != end; it.increment(ec)) {
    names.push_back(it->path().filename().string());
  }
  // Directory iterators give entries in no specified order; sorting makes the listings repeatable.
  std::sort(names.begin(), names.end());
  return names;
}

// `format` must hold exactly one conversion, for a double. Text beyond 63 characters would be cut
// off.
std::string sizeText(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

}  // namespace

std::string QBCacheFileManager::homeDirectoryPath() { return file_io::homeDirectory().string(); }

std::string QBCacheFileManager::documentDirectoryPath() {
  return userDirectory("DOCUMENTS", "Documents").string();
}

std::string QBCacheFileManager::picturesDirectoryPath() {
  return userDirectory("PICTURES", "Pictures").string();
}

std::string QBCacheFileManager::moviesDirectoryPath() {
  return userDirectory("VIDEOS", "Videos").string();
}

std::string QBCacheFileManager::cacheDirectoryPath() {
  return baseDirectory("XDG_CACHE_HOME", file_io::homeDirectory() / ".cache").string();
}

std::string QBCacheFileManager::libraryDirectoryPath() {
  return baseDirectory("XDG_DATA_HOME", file_io::homeDirectory() / ".local" / "share").string();
}

std::string QBCacheFileManager::tmpDirectoryPath() {
  std::error_code ec;
  // This fails when the temporary folder named by the environment is not an existing folder;
  // "/tmp" then stands in, unchecked.
  fs::path temp = fs::temp_directory_path(ec);
  return ec ? std::string("/tmp") : temp.string();
}

bool QBCacheFileManager::isFileExists(std::string_view path) {
  std::error_code ec;
  // symlink_status examines the link itself, so a dangling link counts as existing and
  // deleteFileWithFilePath can remove it.
  return !path.empty() && fs::exists(fs::symlink_status(toPath(path), ec));
}

bool QBCacheFileManager::isFileDirectoryWithFilePath(std::string_view path) {
  std::error_code ec;
  // Links are followed here, unlike in isFileExists. False also covers a missing path, so callers
  // that need an existing non-folder must test existence as well.
  return !path.empty() && fs::is_directory(toPath(path), ec);
}

// Compares text only and does not touch the file system. The slash that starts each suffix keeps
// "/data/mytmp" from matching, while "/data/tmp" does; "/tmp/" and "/tmp/a" do not match.
bool QBCacheFileManager::isFileSystemWithFilePath(std::string_view path) {
  static constexpr std::array<std::string_view, 6> kSuffixes{"/tmp",
                                                             "/Library/Preferences",
                                                             "/Library/Caches/Snapshots",
                                                             "/Library/Caches",
                                                             "/Library",
                                                             "/Documents"};
  return std::any_of(kSuffixes.begin(), kSuffixes.end(),
                     [&](std::string_view suffix) { return path.ends_with(suffix); });
}

std::vector<std::string> QBCacheFileManager::subPathsWithFilePath(std::string_view folder) {
  std::vector<std::string> paths;
  const fs::path root = toPath(folder);
  std::error_code ec;
  // Folders without read permission are skipped; another error ends the walk, and the paths found
  // so far are returned after a warning. Linked folders are not entered, so a cycle of links
  // cannot keep the walk going.
  for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec),
       end;
       !ec && it != end; it.increment(ec)) {
    // Works on the text alone, so a link keeps its own name and is not resolved to its target:
    // root "/a" and entry "/a/b/c" give "b/c".
    paths.push_back(it->path().lexically_relative(root).string());
  }
  if (ec) log::warning(kTag, "cannot list everything below ", root.string(), ": ", ec.message());
  std::sort(paths.begin(), paths.end());
  return paths;
}

std::optional<std::vector<std::string>> QBCacheFileManager::subFilesPathsWithFilePath(
    std::string_view folder) {
  std::error_code ec;
  auto names = directEntries(folder, ec);
  // A partial list is dropped, which lets callers tell a failed listing from an empty folder.
  if (ec) return std::nullopt;
  return names;
}

std::vector<std::string> QBCacheFileManager::filesWithFilePath_isDirectory(std::string_view folder,
                                                                           bool directories) {
  std::vector<std::string> names;
  // A failed listing is treated as an empty one. value_or returns a vector of its own, which lives
  // until the loop ends, so its names can be moved out.
  for (auto& name : subFilesPathsWithFilePath(folder).value_or(std::vector<std::string>{})) {
    // The names are bare and must be joined to the folder before the test. A link to a folder is
    // listed with the folders, a dangling link with the others.
    if (isFileDirectoryWithFilePath(joined(folder, name)) == directories) {
      names.push_back(std::move(name));
    }
  }
  return names;
}

std::vector<std::string> QBCacheFileManager::subfileDirectionsWithFilePath(
    std::string_view folder) {
  return filesWithFilePath_isDirectory(folder, true);
}

std::vector<std::string> QBCacheFileManager::subfilesWithFilePath(std::string_view folder) {
  return filesWithFilePath_isDirectory(folder, false);
}

std::optional<std::string> QBCacheFileManager::fileNameWithFilePath(std::string_view path) {
  // A bare "a.txt" gives nullopt even when it exists, and an existing folder written as "/dir/"
  // gives an empty name.
  if (!isFileExists(path) || path.find('/') == std::string_view::npos) return std::nullopt;
  return std::string(lastComponent(path));
}

// Folders pass the test too: an existing folder named "photos.png" has the type ".png".
std::optional<std::string> QBCacheFileManager::fileTypeWithFilePath(std::string_view path) {
  if (!isFileExists(path)) return std::nullopt;
  return dottedExtension(path);
}

std::optional<std::string> QBCacheFileManager::fileTypeExtensionWithFilePath(
    std::string_view path) {
  auto dotted = fileTypeWithFilePath(path);
  if (!dotted) return std::nullopt;
  // Drops the dot: ".jpg" gives "jpg". A name that ends in a dot gives an empty text, not nullopt.
  return dotted->substr(1);
}

const std::vector<std::string>& QBCacheFileManager::fileTypeArray() {
  // Repeated extensions are kept, such as ".mp3", which stands twice in the Audio row: 18 + 19 + 5
  // + 19 entries make the 61.
  static const std::vector<std::string> all = [] {
    std::vector<std::string> list;
    for (const auto& group : kindGroups()) {
      list.insert(list.end(), group.extensions.begin(), group.extensions.end());
    }
    return list;
  }();
  return all;
}

// Judges the text alone, so no file needs to exist, and "mp4" without its dot does not match.
bool QBCacheFileManager::isFilterFileTypeWithFileType(std::string_view dottedExtension) {
  const auto& all = fileTypeArray();
  return std::find(all.begin(), all.end(), dottedExtension) != all.end();
}

FileKind QBCacheFileManager::fileTypeReadWithFilePath(std::string_view path) {
  const auto dotted = fileTypeWithFilePath(path);
  if (!dotted) return FileKind::None;
  for (const auto& group : kindGroups()) {
    if (std::find(group.extensions.begin(), group.extensions.end(), *dotted) !=
        group.extensions.end()) {
      return group.kind;
    }
  }
  return FileKind::None;
}

std::vector<QBCacheFileModel> QBCacheFileManager::fileModelsWithFilePath(std::string_view folder) {
  const auto names = subFilesPathsWithFilePath(folder).value_or(std::vector<std::string>{});
  std::vector<QBCacheFileModel> models;
  models.reserve(names.size());
  for (const auto& name : names) {
    QBCacheFileModel model;
    model.setFileName(name);
    // The path must be set before fileType is asked below, because the kind is looked up through
    // the path and not the name.
    model.setFilePath(joined(folder, name));
    const bool known = model.fileType() != FileKind::None;
    const auto dotted = dottedExtension(name);
    // "a.mp4" is kept for its kind, and "README" or a folder "sub" for having no dot. "notes.xyz"
    // and a folder "v1.2" have a dot but no kind and are left out.
    if ((known && dotted && isFilterFileTypeWithFileType(*dotted)) || (!known && !dotted)) {
      models.push_back(std::move(model));
    }
  }
  return models;
}

std::optional<std::vector<std::uint8_t>> QBCacheFileManager::readFileWithFilePath(
    std::string_view path) {
  // On Linux a folder can be opened as a stream and fail only when read, so folders are turned
  // away first. A dangling link passes this test and is caught by the failed open.
  if (!isFileExists(path) || isFileDirectoryWithFilePath(path)) return std::nullopt;
  std::ifstream in(toPath(path), std::ios::binary);
  if (!in) return std::nullopt;
  // The extra parentheses keep this from being parsed as a function declaration. An empty file
  // gives an empty vector, not nullopt.
  std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(in)),
                                 std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

bool QBCacheFileManager::writeFileWithFilePath_data(std::string_view path,
                                                    std::span<const std::uint8_t> data) {
  if (path.empty()) return false;
  std::string error;
  const std::string_view bytes(reinterpret_cast<const char*>(data.data()), data.size());
  if (!file_io::writeAtomically(toPath(path), bytes, error, 0755)) {
    log::warning(kTag, "write failed: ", error);
    return false;
  }
  return true;
}

std::optional<std::string> QBCacheFileManager::newFilePathWithPath_name(std::string_view folder,
                                                                        std::string_view name) {
  const std::string path = joined(folder, name);
  // Anything that exists is accepted, a regular file included, so a caller that needs a folder
  // must test the returned path.
  if (isFileExists(path)) {
    log::debug(kTag, "<--exist-->", path);
    return path;
  }
  std::error_code ec;
  fs::create_directories(toPath(path), ec);
  // The outcome is judged by looking at the path, since create_directories also returns false when
  // the folder was already there, for instance made by another process after the test above.
  if (ec || !isFileDirectoryWithFilePath(path)) {
    log::warning(kTag, "create dir error: ", path, ": ", ec ? ec.message() : "not a folder");
    return std::nullopt;
  }
  return path;
}

std::optional<std::string> QBCacheFileManager::newFilePathDocumentWithName(std::string_view name) {
  return newFilePathWithPath_name(documentDirectoryPath(), name);
}

std::optional<std::string> QBCacheFileManager::newFilePathCacheWithName(std::string_view name) {
  return newFilePathWithPath_name(cacheDirectoryPath(), name);
}

bool QBCacheFileManager::deleteFileWithFilePath(std::string_view path) {
  // remove_all treats a missing path as success, so this test is what makes that case false.
  if (!isFileExists(path)) return false;
  std::error_code ec;
  // When this fails partway through a folder, the entries already removed stay removed.
  fs::remove_all(toPath(path), ec);
  if (ec) {
    log::warning(kTag, "cannot delete ", path, ": ", ec.message());
    return false;
  }
  return true;
}

bool QBCacheFileManager::deleteFileWithDirectory(std::string_view folder) {
  return deleteFileWithFilePath(folder);
}

void QBCacheFileManager::deleSubFileItemWithDirectory(std::string_view folder) {
  // The names are collected before the first deletion, so the folder does not change while it is
  // being read. Links to folders count as folders and stay. A failed deletion is logged and the
  // loop goes on.
  for (const auto& name : subfilesWithFilePath(folder))
    deleteFileWithFilePath(joined(folder, name));
}

std::optional<FileAttributes> QBCacheFileManager::fileAttributesWithFilePath(
    std::string_view path) {
  struct stat info {};
  // lstat describes a link itself, so the size of a link is the length of its target's text.
  if (path.empty() || ::lstat(std::string(path).c_str(), &info) != 0) return std::nullopt;
  FileAttributes attributes;
  attributes.size = static_cast<std::uint64_t>(info.st_size);
  attributes.isDirectory = S_ISDIR(info.st_mode);
  attributes.isSymbolicLink = S_ISLNK(info.st_mode);
  attributes.modificationTime = info.st_mtime;
  // The mask drops the file type and keeps the permission, set-ID and sticky bits: 0100644 becomes
  // 0644.
  attributes.permissions = info.st_mode & 07777;
  return attributes;
}

// 0 stands for an empty file as well as a missing one, so the text built from it is nullopt in
// both cases. A double holds byte counts exactly up to 2^53.
double QBCacheFileManager::fileSizeNumberWithFilePath(std::string_view path) {
  const auto attributes = fileAttributesWithFilePath(path);
  return attributes ? static_cast<double>(attributes->size) : 0.0;
}

std::optional<std::string> QBCacheFileManager::fileSizeStringWithFilePath(std::string_view path) {
  return fileSizeStringConversionWithNumber(fileSizeNumberWithFilePath(path));
}

double QBCacheFileManager::fileSizeTotalNumberWithDirectory(std::string_view folder) {
  // Without this test a missing folder would also give 0, but with a warning from the listing.
  if (!isFileExists(folder)) return 0;
  double total = 0;
  for (const auto& relative : subPathsWithFilePath(folder)) {
    // The folder's own size entry is not part of the sum, since the listing holds only what lies
    // below it. A file with two hard links there counts twice.
    total += fileSizeNumberWithFilePath(joined(folder, relative));
  }
  return total;
}

std::optional<std::string> QBCacheFileManager::fileSizeTotalStringWithDirectory(
    std::string_view folder) {
  return fileSizeStringConversionWithNumber(fileSizeTotalNumberWithDirectory(folder));
}

std::optional<std::string> QBCacheFileManager::fileSizeStringConversionWithNumber(double bytes) {
  constexpr double kKiB = 1024.0;
  constexpr double kMiB = 1024.0 * 1024.0;
  // The limits are strict: 1536 gives "1.50KB", exactly 1024 gives "1024.00B" and exactly 1048576
  // gives "1024.00KB".
  if (bytes > kMiB) return sizeText("%.2fM", bytes / kMiB);
  if (bytes > kKiB) return sizeText("%.2fKB", bytes / kKiB);
  if (bytes > 0) return sizeText("%.2fB", bytes);
  return std::nullopt;
}

}  // namespace platform
