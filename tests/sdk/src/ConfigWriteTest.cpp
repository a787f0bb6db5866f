// Setting and deleting entries: the exact text that results, and how the file
// is replaced.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "sdk/src/PPPP_Config.h"
#include "tests/sdk/src/TempFolder.h"

namespace {

// GoogleTest builds a new fixture object for each test, so every test starts in an empty folder.
// SetUp creates no file: a test that needs one writes it first, and the missing-file tests rely on
// `path` naming nothing yet.
class ConfigWrite : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(folder.ok()); }
  TempFolder folder;
  // Initialized from `folder`, so it must stay declared after it: members are constructed in
  // declaration order.
  const std::string path = folder.file("test.conf");
};

// One edit: the file text before the call, the section and key passed in, and the exact text
// expected afterwards. `name` only labels a failing case.
struct EditCase {
  const char* name;
  std::string before;
  const char* section;
  const char* key;
  std::string after;
};

// Every case sets the value "v" and compares the whole file, so a lost blank line or an altered
// comment fails as surely as a wrong entry. In the repeated-section case the first [A] ends at [B]
// without a k, so k=v goes in before [B], and k=old in the later [A] is left alone.
TEST_F(ConfigWrite, SetValueRewritesExactlyTheEntry) {
  const EditCase cases[] = {
      {"replaces the first entry, written with the caller's key",
       "[Net]\nport = 80\nhost=a\nport=81\n", "net", "Port", "[Net]\nPort=v\nhost=a\nport=81\n"},
      {"adds a missing key as the last line before the next header", "[A]\nx=1\n\n[B]\ny=2\n", "A",
       "k", "[A]\nx=1\n\nk=v\n[B]\ny=2\n"},
      {"appends a missing section and its entry at the end", "[A]\nx=1\n", "C", "k",
       "[A]\nx=1\n[C]\nk=v\n"},
      {"appends to the wanted section when the file ends inside it", "[B]\ny=2\n[A]\nx=1\n", "a",
       "k", "[B]\ny=2\n[A]\nx=1\nk=v\n"},
      {"keeps the first occurrence of a repeated section", "[A]\nx=1\n[B]\n[A]\nk=old\n", "A", "k",
       "[A]\nx=1\nk=v\n[B]\n[A]\nk=old\n"},
      {"starts a new line after a last line without line end (new section)", "[A]\nx=1", "B", "k",
       "[A]\nx=1\n[B]\nk=v\n"},
      {"starts a new line after a last line without line end (same section)", "[A]\nx=1", "A", "k",
       "[A]\nx=1\nk=v\n"},
      {"replaces a last line without line end", "[A]\nk=1", "A", "k", "[A]\nk=v\n"},
      {"fills an empty file", "", "S", "k", "[S]\nk=v\n"},
      {"copies comments, other lines and CRLF line ends unchanged",
       "# c\r\n[A]\r\njunk line\r\n  x = 1 \r\n#k=1\r\nk=2\r\n", "A", "k",
       "# c\r\n[A]\r\njunk line\r\n  x = 1 \r\n#k=1\r\nk=v\n"},
      {"ignores the key outside the wanted section", "k=top\n[B]\nk=b\n", "A", "k",
       "k=top\n[B]\nk=b\n[A]\nk=v\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.before);
    EXPECT_EQ(ConfSetValue(path.c_str(), c.section, c.key, "%s", "v"), 0);
    EXPECT_EQ(readFile(path), c.after);
    // The folder must hold the one file again after each rewrite, so a leftover from one case
    // cannot hide behind the next.
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"test.conf"}) << "temporary file left";
  }
}

// Deletion looks no further than the first section of the wanted name. In "[A] x=1 [B] [A] k=1"
// that section ends at [B], so the k in the second [A] survives and the text stays identical.
TEST_F(ConfigWrite, DeleteKeyDropsOnlyTheFirstMatchInTheFirstWantedSection) {
  const EditCase cases[] = {
      {"drops the first match, case-insensitive", "[A]\nK = 1\nk=2\n", "a", "k", "[A]\nk=2\n"},
      {"leaves other sections alone", "[B]\nk=1\n[A]\nj=1\n", "A", "k", "[B]\nk=1\n[A]\nj=1\n"},
      {"stops at the end of the first occurrence", "[A]\nx=1\n[B]\n[A]\nk=1\n", "A", "k",
       "[A]\nx=1\n[B]\n[A]\nk=1\n"},
      {"copies the rest byte for byte", "# c\r\n[A]\r\nk=1\r\n[B]\r\nk=2", "A", "k",
       "# c\r\n[A]\r\n[B]\r\nk=2"},
      {"no such key", "[A]\nx=1\n", "A", "k", "[A]\nx=1\n"},
  };
  for (const EditCase& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.before);
    // The result is 0 even where nothing matched, so it tells that the operation went through, not
    // that an entry was removed.
    EXPECT_EQ(ConfDeleteKey(path.c_str(), c.section, c.key), 0);
    EXPECT_EQ(readFile(path), c.after);
    EXPECT_EQ(folder.entries(), std::vector<std::string>{"test.conf"}) << "temporary file left";
  }
}

// Writer and reader are checked against each other here: values pass through a printf-style format
// on the way in and a scanf-style one on the way out. The sets cover a replaced key, a key added
// to an existing section, a new section and a very long value.
TEST_F(ConfigWrite, SetValuesReadBack) {
  writeFile(path, "# settings\n[Net]\nport=80\n[Video]\nfps=15\n");
  ASSERT_EQ(ConfSetValue(path.c_str(), "Net", "port", "%d", 8080), 0);
  ASSERT_EQ(ConfSetValue(path.c_str(), "Net", "host", "%s.%s", "cam", "local"), 0);
  ASSERT_EQ(ConfSetValue(path.c_str(), "Audio", "rate", "%d", 8000), 0);
  // Far longer than a 2 KB line buffer, so the entry survives only if neither the reader nor a
  // later rewrite splits the line.
  const std::string longValue(3000, 'x');
  ASSERT_EQ(ConfSetValue(path.c_str(), "Video", "blob", "%s", longValue.c_str()), 0);

  int number = 0;
  EXPECT_EQ(ConfGetValue(path.c_str(), "net", "PORT", "%d", &number), 1);
  EXPECT_EQ(number, 8080);
  EXPECT_EQ(ConfGetValue(path.c_str(), "audio", "rate", "%d", &number), 1);
  EXPECT_EQ(number, 8000);
  EXPECT_EQ(ConfGetValue(path.c_str(), "Video", "fps", "%d", &number), 1);
  EXPECT_EQ(number, 15);
  char host[16] = {};
  EXPECT_EQ(ConfGetValue(path.c_str(), "Net", "host", "%15s", host), 1);
  EXPECT_STREQ(host, "cam.local");
  // Room for the 3999 characters that the format allows plus the terminator.
  std::string blob(4000, '\0');
  EXPECT_EQ(ConfGetValue(path.c_str(), "Video", "blob", "%3999s", blob.data()), 1);
  EXPECT_EQ(std::string(blob.c_str()), longValue);

  // This rewrite also has to carry the 3000-character line along. The earlier set replaced port=80
  // instead of adding a second port, so one deletion leaves none and the read gives 0 (not found),
  // not the -1 of a missing file.
  ASSERT_EQ(ConfDeleteKey(path.c_str(), "Net", "port"), 0);
  EXPECT_EQ(ConfGetValue(path.c_str(), "Net", "port", "%d", &number), 0);
}

// Setting a value never creates the file: the call fails with -2 and the folder stays empty.
// Deleting differs, as the next test shows.
TEST_F(ConfigWrite, SetValueNeedsAnExistingFile) {
  EXPECT_EQ(ConfSetValue(path.c_str(), "A", "k", "%d", 1), -2);
  EXPECT_TRUE(folder.entries().empty());
  // A folder in place of the file opens but cannot be read.
  const std::string sub = folder.file("sub");
  ASSERT_EQ(::mkdir(sub.c_str(), 0700), 0);
  // Both calls must notice the read error itself. Taking it for an end of file would make the
  // folder look like an empty file, which a delete accepts.
  EXPECT_EQ(ConfSetValue(sub.c_str(), "A", "k", "%d", 1), -2);
  EXPECT_EQ(ConfDeleteKey(sub.c_str(), "A", "k"), -2);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"sub"});
}

TEST_F(ConfigWrite, DeleteKeyTreatsAMissingFileAsEmpty) {
  EXPECT_EQ(ConfDeleteKey(path.c_str(), "A", "k"), 0);
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"test.conf"});
  EXPECT_EQ(readFile(path), "");
}

TEST_F(ConfigWrite, TemporaryFileThatCannotBeCreatedIsReported) {
  // The folder of the path does not exist: nothing to read (empty for a
  // delete) and nowhere to put the temporary file.
  const std::string nowhere = folder.file("absent/test.conf");
  // A delete is used because a set would already stop with -2 at the missing file and never get as
  // far as the temporary one.
  EXPECT_EQ(ConfDeleteKey(nowhere.c_str(), "A", "k"), -1);
}

// Arguments are checked before anything is written: each refusal returns -4 and leaves the text as
// it was.
TEST_F(ConfigWrite, EntriesThatWouldNotReadBackAreRefused) {
  const std::string before = "[A]\nk=1\n";
  writeFile(path, before);
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each row would come back as something else. "#k" would read as a comment, "[k" as a header,
  // "a=b" would be split at its first "=", and the section "  " is empty once trimmed.
  const Case cases[] = {
      {"A", "k", "1\n[B]\nk=2"},  // a line break would inject lines
      {"A", "k", "1\r2"},        {"A\n[B]", "k", "1"}, {"", "k", "1"},
      {"  ", "k", "1"},          {"A", "", "1"},       {"A", "a=b", "1"},
      {"A", "#k", "1"},          {"A", "[k", "1"},     {"A", "k\nj", "1"},
      {nullptr, "k", "1"},       {"A", nullptr, "1"},
  };
  for (const Case& c : cases) {
    // A std::string cannot be built from a null pointer, so the null rows need a substitute text
    // for the trace.
    SCOPED_TRACE(std::string(c.section ? c.section : "(null)") + "/" + (c.key ? c.key : "(null)"));
    EXPECT_EQ(ConfSetValue(path.c_str(), c.section, c.key, "%s", c.value), -4);
    EXPECT_EQ(readFile(path), before);
  }
  // Deletion applies the same rule to keys, although it writes no entry.
  EXPECT_EQ(ConfDeleteKey(path.c_str(), "A", "a=b"), -4);
  EXPECT_EQ(ConfDeleteKey(nullptr, "A", "k"), -4);
  EXPECT_EQ(readFile(path), before);
}

// The rewrite puts a new file in place of the old one, so the mode has to be carried over
// explicitly; otherwise it would depend on how the temporary file was created.
TEST_F(ConfigWrite, RewriteKeepsTheFilePermissions) {
  writeFile(path, "[A]\nk=1\n");
  for (const mode_t mode : {mode_t{0640}, mode_t{0604}, mode_t{0600}}) {
    ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    // The set takes two routes over the rounds. The first replaces k=1 with k=640; the delete
    // below then leaves just the header, so the next round adds k=604 as a missing key.
    ASSERT_EQ(ConfSetValue(path.c_str(), "A", "k", "%o", mode), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask drops the file type bits of st_mode and keeps the permission, set-ID and sticky
    // bits.
    EXPECT_EQ(st.st_mode & 07777, mode);
    ASSERT_EQ(ConfDeleteKey(path.c_str(), "A", "k"), 0);
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, mode);
  }
}

// A path without a slash has no folder part to take for the temporary file, so the current folder
// must serve.
TEST_F(ConfigWrite, BareFileNameIsRewrittenInTheCurrentFolder) {
  char previous[4096];
  ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
  ASSERT_EQ(::chdir(folder.path().c_str()), 0);
  writeFile("bare.conf", "[A]\nk=1\n");
  // Results are only stored here and checked after the return to the previous folder. The current
  // folder belongs to the whole process, so later tests would otherwise inherit this one.
  const int set = ConfSetValue("bare.conf", "A", "k", "%d", 2);
  const std::string content = readFile("bare.conf");
  ASSERT_EQ(::chdir(previous), 0);
  EXPECT_EQ(set, 0);
  EXPECT_EQ(content, "[A]\nk=2\n");
  EXPECT_EQ(folder.entries(), std::vector<std::string>{"bare.conf"});
}

}  // namespace
