/*
 * Checks the static file helpers on real files in a temporary folder. The tests build small trees
 * with writeFile, pass absolute paths made by at() and compare the results, and after writes and
 * deletions they look at what is left on disk. Folder lookups depend on HOME and the XDG
 * variables, which the tests set through ScopedEnv. Failures show in the return value as nullopt,
 * false, zero or an empty list, depending on the helper.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "fixtures/system/ScopedEnv.h"
#include "fixtures/system/TempDir.h"
#include "platform/QBCacheFileManager.h"

namespace fs = std::filesystem;
using platform::FileKind;
using platform::QBCacheFileManager;
using platform::QBCacheFileModel;
using Strings = std::vector<std::string>;

namespace {

// Makes the parents first, because ofstream creates no folders. An existing file is replaced, and
// the unnamed stream is closed on return, so the text can be read at once.
void writeFile(const fs::path& path, std::string_view text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string readText(const fs::path& path) {
  // A missing file reads as an empty string, so compare with text that is not empty.
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class QBCacheFileManagerTest : public ::testing::Test {
 protected:
  fixtures::TempDir temp;
  // Pass a path without a leading slash: joining an absolute one would replace the temporary
  // folder altogether.
  std::string at(const std::string& relative) const { return (temp.path() / relative).string(); }
};

// The user folders come from user-dirs.dirs when it names them, from the home
// folder otherwise.
TEST_F(QBCacheFileManagerTest, UserFoldersFollowTheXdgSettings) {
  const fs::path home = temp.path() / "home";
  const fs::path config = temp.path() / "config";
  fixtures::ScopedEnv homeEnv("HOME", home.string());
  fixtures::ScopedEnv configEnv("XDG_CONFIG_HOME", config.string());
  // The cache folder has no setting and the data folder a relative one, which must be ignored;
  // both fall back to their place under home.
  fixtures::ScopedEnv cacheEnv("XDG_CACHE_HOME", std::nullopt);
  fixtures::ScopedEnv dataEnv("XDG_DATA_HOME", "relative/not/used");

  EXPECT_EQ(QBCacheFileManager::homeDirectoryPath(), home.string());
  EXPECT_EQ(QBCacheFileManager::documentDirectoryPath(), (home / "Documents").string());
  EXPECT_EQ(QBCacheFileManager::picturesDirectoryPath(), (home / "Pictures").string());
  EXPECT_EQ(QBCacheFileManager::moviesDirectoryPath(), (home / "Videos").string());
  EXPECT_EQ(QBCacheFileManager::cacheDirectoryPath(), (home / ".cache").string());
  EXPECT_EQ(QBCacheFileManager::libraryDirectoryPath(), (home / ".local/share").string());

  // Written halfway through the test, so the new results show that the file is read again on later
  // calls. $HOME is expanded, an absolute path is taken as it is, and the unquoted entry is
  // skipped, which leaves Videos in place.
  writeFile(config / "user-dirs.dirs",
            "# written by the desktop\n"
            "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n"
            "XDG_PICTURES_DIR=\"/srv/pictures\"\n"
            "XDG_VIDEOS_DIR=unquoted\n");
  EXPECT_EQ(QBCacheFileManager::documentDirectoryPath(), (home / "Dokumente").string());
  EXPECT_EQ(QBCacheFileManager::picturesDirectoryPath(), "/srv/pictures");
  EXPECT_EQ(QBCacheFileManager::moviesDirectoryPath(), (home / "Videos").string());
}

TEST_F(QBCacheFileManagerTest, KindsAndExtensionsOfPaths) {
  for (const char* name : {"clip.asf", "song.mp3", "photo.JPG", "notes", "x.y/notes", "page.html",
                           "movie.rm", "a.jpeg"}) {
    writeFile(temp.path() / name, "x");
  }
  struct Case {
    std::string name;
    FileKind kind;
    std::optional<std::string> type;
  };
  // Kind and type are separate answers: photo.JPG has no kind but still gives its extension.
  // missing.mp4 is not among the files written above, so it gives neither.
  const std::vector<Case> cases{
      {"clip.asf", FileKind::Video, ".asf"},  // listed as video and audio: video wins
      {"movie.rm", FileKind::Video, ".rm"},
      {"song.mp3", FileKind::Audio, ".mp3"},
      {"a.jpeg", FileKind::Image, ".jpeg"},
      {"page.html", FileKind::Other, ".html"},
      {"photo.JPG", FileKind::None, ".JPG"},  // compared exactly
      {"notes", FileKind::None, std::nullopt},
      {"x.y/notes", FileKind::None, std::nullopt},  // a dotted folder is no extension
      {"missing.mp4", FileKind::None, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QBCacheFileManager::fileTypeReadWithFilePath(at(c.name)), c.kind);
    EXPECT_EQ(QBCacheFileManager::fileTypeWithFilePath(at(c.name)), c.type);
  }
  // This form drops the dot that fileTypeWithFilePath keeps.
  EXPECT_EQ(QBCacheFileManager::fileTypeExtensionWithFilePath(at("song.mp3")), "mp3");
  EXPECT_EQ(QBCacheFileManager::fileNameWithFilePath(at("x.y/notes")), "notes");
  EXPECT_EQ(QBCacheFileManager::fileNameWithFilePath(at("missing.mp4")), std::nullopt);
  EXPECT_EQ(QBCacheFileManager::fileNameWithFilePath("relative-without-slash"), std::nullopt);

  const auto& table = QBCacheFileManager::fileTypeArray();
  EXPECT_EQ(table.size(), 61u);
  EXPECT_EQ(table.front(), ".avi");
  EXPECT_EQ(table.back(), ".pptx");
  // Table entries include the dot, so mp4 without one does not match.
  EXPECT_TRUE(QBCacheFileManager::isFilterFileTypeWithFileType(".vqf"));
  EXPECT_FALSE(QBCacheFileManager::isFilterFileTypeWithFileType("mp4"));
}

TEST_F(QBCacheFileManagerTest, ListingsOfAFolder) {
  writeFile(temp.path() / "b.mp4", "video");
  writeFile(temp.path() / "a.txt", "text");
  writeFile(temp.path() / "odd.xyz", "unknown kind");
  writeFile(temp.path() / "plain", "no extension");
  writeFile(temp.path() / "sub" / "deep" / "c.png", "png");
  const std::string root = temp.path().string();

  // Direct entries only, files and folders together. A directory has no fixed order of its own, so
  // the sorted result is part of what is promised.
  EXPECT_EQ(QBCacheFileManager::subFilesPathsWithFilePath(root),
            (Strings{"a.txt", "b.mp4", "odd.xyz", "plain", "sub"}));
  // A missing folder gives nullopt here but an empty list from subPathsWithFilePath, which
  // therefore cannot tell missing from empty.
  EXPECT_EQ(QBCacheFileManager::subFilesPathsWithFilePath(at("missing")), std::nullopt);
  // Goes down the whole tree; the paths are relative to the root, and a folder comes before its
  // contents.
  EXPECT_EQ(QBCacheFileManager::subPathsWithFilePath(root),
            (Strings{"a.txt", "b.mp4", "odd.xyz", "plain", "sub", "sub/deep", "sub/deep/c.png"}));
  EXPECT_EQ(QBCacheFileManager::subfileDirectionsWithFilePath(root), (Strings{"sub"}));
  EXPECT_EQ(QBCacheFileManager::subfilesWithFilePath(root),
            (Strings{"a.txt", "b.mp4", "odd.xyz", "plain"}));
  EXPECT_TRUE(QBCacheFileManager::subPathsWithFilePath(at("missing")).empty());

  // Known kinds, and entries without any dot in their name; the temporary
  // folder's own name holds a dot, which must not drop them.
  Strings kept;
  for (const auto& model : QBCacheFileManager::fileModelsWithFilePath(root)) {
    EXPECT_EQ(model.filePath(), at(model.fileName()));
    kept.push_back(model.fileName());
  }
  EXPECT_EQ(kept, (Strings{"a.txt", "b.mp4", "plain", "sub"}));

  QBCacheFileModel folder;
  folder.setFilePath(at("sub"));
  EXPECT_EQ(folder.fileType(), FileKind::None);
  QBCacheFileModel video;
  video.setFilePath(at("b.mp4"));
  EXPECT_EQ(video.fileType(), FileKind::Video);
  // The text "video" is 5 bytes long.
  EXPECT_EQ(video.fileSize(), "5.00B");
  // Same model, new content: 1536 / 1024 = 1.5.
  writeFile(at("b.mp4"), std::string(1536, 'v'));
  EXPECT_EQ(video.fileSize(), "1.50KB") << "the size is read afresh";
}

TEST_F(QBCacheFileManagerTest, MakingFolders) {
  // One call makes all the missing levels.
  const auto made = QBCacheFileManager::newFilePathWithPath_name(temp.path().string(), "a/b/c");
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, at("a/b/c"));
  EXPECT_TRUE(QBCacheFileManager::isFileDirectoryWithFilePath(*made));

  // An existing entry is returned as it is, and nothing is made below it.
  writeFile(at("a/b/c/keep.txt"), "kept");
  EXPECT_EQ(QBCacheFileManager::newFilePathWithPath_name(at("a"), "b"), at("a/b"));
  EXPECT_EQ(QBCacheFileManager::subFilesPathsWithFilePath(at("a/b")), (Strings{"c"}));
  // The existing entry may be a plain file, so a returned path does not prove that there is a
  // folder.
  EXPECT_EQ(QBCacheFileManager::newFilePathWithPath_name(at("a/b/c"), "keep.txt"),
            at("a/b/c/keep.txt"));

  // A file in the way of a parent.
  EXPECT_EQ(QBCacheFileManager::newFilePathWithPath_name(at("a/b/c/keep.txt"), "x"), std::nullopt);
  EXPECT_EQ(readText(at("a/b/c/keep.txt")), "kept");

  // No user-dirs.dirs exists under this config folder, so documents fall back to home/Documents,
  // which is made along with its child.
  fixtures::ScopedEnv homeEnv("HOME", at("home"));
  fixtures::ScopedEnv configEnv("XDG_CONFIG_HOME", at("home/.config"));
  fixtures::ScopedEnv cacheEnv("XDG_CACHE_HOME", at("cache"));
  EXPECT_EQ(QBCacheFileManager::newFilePathDocumentWithName("user"), at("home/Documents/user"));
  EXPECT_EQ(QBCacheFileManager::newFilePathCacheWithName("c"), at("cache/c"));
  EXPECT_TRUE(QBCacheFileManager::isFileDirectoryWithFilePath(at("home/Documents/user")));
}

TEST_F(QBCacheFileManagerTest, DeletingKeepsFoldersAndLinkTargets) {
  writeFile(at("d/one.jpg"), "1");
  writeFile(at("d/two"), "2");
  writeFile(at("d/sub/inner.jpg"), "3");
  writeFile(at("outside/target.txt"), "precious");
  // Points out of the folder to be emptied, so a deletion that followed it would destroy
  // target.txt.
  fs::create_directory_symlink(at("outside"), at("d/link"));

  // The link leads to a folder, so it counts as one and stays.
  QBCacheFileManager::deleSubFileItemWithDirectory(at("d"));
  // The two direct files are gone, while sub keeps its contents: this call does not go down the
  // tree.
  EXPECT_EQ(QBCacheFileManager::subFilesPathsWithFilePath(at("d")), (Strings{"link", "sub"}));
  EXPECT_TRUE(QBCacheFileManager::isFileExists(at("d/sub/inner.jpg")));
  EXPECT_EQ(readText(at("outside/target.txt")), "precious");

  // Adds a link one level down, so the recursive deletion meets one at each depth. The links must
  // go and their target must stay.
  fs::create_directory_symlink(at("outside"), at("d/sub/link"));
  EXPECT_TRUE(QBCacheFileManager::deleteFileWithDirectory(at("d")));
  EXPECT_FALSE(QBCacheFileManager::isFileExists(at("d")));
  EXPECT_EQ(readText(at("outside/target.txt")), "precious");
  // Deleting what is already gone reports false.
  EXPECT_FALSE(QBCacheFileManager::deleteFileWithFilePath(at("d")));
}

TEST_F(QBCacheFileManagerTest, ReadingAndWritingWholeFiles) {
  // The zero byte would cut short anything handled as a C string; 255 and the newline would show
  // up a conversion of text.
  const std::vector<std::uint8_t> bytes{0, 1, 2, 255, '\n'};
  EXPECT_TRUE(QBCacheFileManager::writeFileWithFilePath_data(at("new/parents/f.bin"), bytes));
  EXPECT_EQ(QBCacheFileManager::readFileWithFilePath(at("new/parents/f.bin")), bytes);
  EXPECT_EQ(QBCacheFileManager::readFileWithFilePath(at("missing")), std::nullopt);
  EXPECT_EQ(QBCacheFileManager::readFileWithFilePath(at("new")), std::nullopt);

  // A failed write leaves what was there.
  fs::create_directories(at("blocked/f.bin"));
  // A folder with contents stands at the target path, so the new file cannot take its place.
  writeFile(at("blocked/f.bin/inside"), "old");
  EXPECT_FALSE(QBCacheFileManager::writeFileWithFilePath_data(at("blocked/f.bin"), bytes));
  EXPECT_EQ(readText(at("blocked/f.bin/inside")), "old");
  // A plain file cannot serve as a parent folder, so this write fails before there is a place for
  // the data.
  writeFile(at("file"), "old");
  EXPECT_FALSE(QBCacheFileManager::writeFileWithFilePath_data(at("file/child"), bytes));
  EXPECT_EQ(readText(at("file")), "old");
  EXPECT_EQ(QBCacheFileManager::subFilesPathsWithFilePath(at("blocked")), (Strings{"f.bin"}))
      << "no temporary file is left behind";
}

TEST_F(QBCacheFileManagerTest, SizesAsText) {
  struct Case {
    double bytes;
    std::optional<std::string> text;
  };
  // The unit changes only above 1024, not at it: 1024 stays 1024.00B, and 1048576 / 1024 gives
  // 1024.00KB. Beyond that, 3145728 / 1048576 = 3.00M. Zero and negative sizes have no text.
  for (const auto& c : std::vector<Case>{{0, std::nullopt},
                                         {-5, std::nullopt},
                                         {1, "1.00B"},
                                         {1024, "1024.00B"},
                                         {1536, "1.50KB"},
                                         {1048576, "1024.00KB"},
                                         {3145728, "3.00M"}}) {
    EXPECT_EQ(QBCacheFileManager::fileSizeStringConversionWithNumber(c.bytes), c.text) << c.bytes;
  }
  writeFile(at("s/a"), std::string(1000, 'a'));
  writeFile(at("s/b/c"), std::string(2000, 'c'));
  EXPECT_EQ(QBCacheFileManager::fileSizeNumberWithFilePath(at("s/a")), 1000);
  EXPECT_EQ(QBCacheFileManager::fileSizeNumberWithFilePath(at("s/none")), 0);
  // The size of a missing file is 0, and 0 has no text.
  EXPECT_EQ(QBCacheFileManager::fileSizeStringWithFilePath(at("s/none")), std::nullopt);
  // The size of a folder's own entry depends on the file system, so it is measured here. The total
  // is 1000 + 2000 plus the entry of s/b; s itself is not counted.
  const double folderEntry = QBCacheFileManager::fileSizeNumberWithFilePath(at("s/b"));
  EXPECT_EQ(QBCacheFileManager::fileSizeTotalNumberWithDirectory(at("s")), 3000 + folderEntry);
  EXPECT_EQ(QBCacheFileManager::fileSizeTotalNumberWithDirectory(at("none")), 0);
  const auto attributes = QBCacheFileManager::fileAttributesWithFilePath(at("s/b"));
  ASSERT_TRUE(attributes);
  EXPECT_TRUE(attributes->isDirectory);
  EXPECT_FALSE(QBCacheFileManager::fileAttributesWithFilePath(at("none")));
}

TEST(QBCacheFileManagerSystemFolders, SuffixesOfSystemFolders) {
  // Only the end of the path decides: /u/Documents matches whatever comes before it.
  for (const char* path : {"/tmp", "/x/Library/Caches/Snapshots", "/u/Documents", "/Library"}) {
    EXPECT_TRUE(QBCacheFileManager::isFileSystemWithFilePath(path)) << path;
  }
  // A further component or letter after the known ending breaks the match, and an empty path
  // matches nothing.
  for (const char* path : {"/tmpx", "/u/Documents/a", "", "/Library/Other"}) {
    EXPECT_FALSE(QBCacheFileManager::isFileSystemWithFilePath(path)) << path;
  }
}

}  // namespace
