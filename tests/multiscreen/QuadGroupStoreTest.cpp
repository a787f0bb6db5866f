// The account's group store in a real settings file: round trips through a
// restart, unique ids, damaged values and camera removal.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>

#include "home/QuadGroupList.h"
#include "home/QuadGroupStore.h"
#include "platform/user_defaults.h"

namespace camclient::home {
namespace {

namespace fs = std::filesystem;
using Map = QuadGroupStore::Map;

// Runs the group store and the group list against a real settings file, in a temporary folder
// named after the process and the running test so that tests do not share data. Each call of
// store() builds a new store over the current defaults_, so what a later call sees has come
// through the settings. restart() swaps defaults_ for a new object on the same file, which leaves
// only what was written to disk. The list tests change groups through a store and then check which
// row the list keeps selected.
class QuadGroupStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() /
              ("quad-store-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A folder left by an earlier process with the same id would bring its old groups into this
    // test, so it goes before the settings are opened.
    fs::remove_all(folder_);
    restart();
  }
  void TearDown() override {
    // The settings object goes before its folder, so nothing still has the file in use when it is
    // deleted.
    defaults_.reset();
    fs::remove_all(folder_);
  }
  // A new process reading the same file.
  void restart() {
    // Without this line the new object would be built while the old one still exists, because the
    // assignment destroys the old one last.
    defaults_.reset();
    defaults_ = std::make_unique<platform::UserDefaults>(folder_ / "defaults.json");
  }
  QuadGroupStore store(const std::string& user = "ann@example.com") {
    return QuadGroupStore(*defaults_, user);
  }
  // Reads the file past defaults_, so it shows what was really written. With exceptions off, a
  // missing or malformed file gives a discarded value instead of throwing.
  nlohmann::json onDisk() const {
    std::ifstream in(folder_ / "defaults.json");
    return nlohmann::json::parse(in, nullptr, false);
  }

  fs::path folder_;
  std::unique_ptr<platform::UserDefaults> defaults_;
};

TEST_F(QuadGroupStoreTest, GroupsSurviveARestartWithNamesSlotsAndCreationOrder) {
  // Slots 1 and 3 leave a gap, which must come back as it is and not be closed up. The time in
  // seconds becomes the id, so the second group, made 60 seconds later, gets 1766138460.
  const auto first = store().addGroup(
      QuadGroupStore::makeGroup({{"CAM-A", 1}, {"CAM-B", 3}}, " Front door "), 1766138400);
  const auto second =
      store().addGroup(QuadGroupStore::makeGroup({{"CAM-C", 2}}, "Garden"), 1766138460);
  ASSERT_EQ(first, "1766138400");
  ASSERT_EQ(second, "1766138460");
  // Flushed at once: the file already holds both.
  EXPECT_EQ(onDisk()["quadScreenLocalKeyann@example.com"]["1766138400"],
            (nlohmann::json{{"CAM-A", "1"}, {"CAM-B", "3"}, {"KRC", " Front door "}}));

  restart();
  EXPECT_EQ(store().groupIds(), (std::vector<std::string>{"1766138400", "1766138460"}));
  const auto group = store().group("1766138400");
  ASSERT_TRUE(group);
  EXPECT_EQ(QuadGroupStore::nameOf(*group), " Front door ") << "the name is kept as typed";
  // Slots are stored as text and come back as numbers. The name shares the stored object with the
  // cameras, under KRC, and must not be listed as one of them.
  EXPECT_EQ(QuadGroupStore::camerasOf(*group),
            (std::vector<QuadGroupCamera>{{"CAM-A", 1}, {"CAM-B", 3}}));
  EXPECT_TRUE(store("bob@example.com").groups().empty()) << "each account has its own store";
}

TEST_F(QuadGroupStoreTest, GroupsMadeInTheSameSecondGetTheirOwnIdsInCreationOrder) {
  struct Case {
    std::vector<std::string> taken;
    std::string expected;
  };
  // The plain second is used while it is free; after that comes the highest numeric suffix plus
  // one, so 001 and then 002. A suffix that is not a number, such as x, does not count. Three
  // digits keep text order equal to number order: -002 sorts before -010.
  const std::vector<Case> cases = {
      {{}, "1766138400"},
      {{"1766138399"}, "1766138400"},
      {{"1766138400"}, "1766138400-001"},
      {{"1766138400", "1766138400-001"}, "1766138400-002"},
      // A gap left by a deleted group is not reused: the new id sorts last.
      {{"1766138400", "1766138400-003"}, "1766138400-004"},
      {{"1766138400", "1766138400-x"}, "1766138400-001"},
  };
  for (const auto& c : cases) {
    Map existing;
    // Empty groups are enough, since the expected ids differ only with the keys already taken.
    for (const auto& id : c.taken) existing[id] = Map{};
    EXPECT_EQ(QuadGroupStore::uniqueGroupId(existing, 1766138400), c.expected)
        << ::testing::PrintToString(c.taken);
  }

  std::vector<std::string> made;
  // The same second three times gives the plain id, then -001 and -002. The names G0 to G2 show
  // later whether one group replaced another.
  for (int n = 0; n < 3; ++n)
    made.push_back(*store().addGroup(
        QuadGroupStore::makeGroup({{"CAM-A", 1}}, "G" + std::to_string(n)), 1766138400));
  restart();
  const auto ids = store().groupIds();
  ASSERT_EQ(ids, made) << "no group replaced another, and text order is creation order";
  for (std::size_t n = 0; n < ids.size(); ++n)
    EXPECT_EQ(QuadGroupStore::nameOf(*store().group(ids[n])), "G" + std::to_string(n));
  // Groups of another second still sort around them.
  store().addGroup(QuadGroupStore::makeGroup({{"CAM-A", 1}}, "later"), 1766138401);
  // Text comparison is settled at the tenth character, where 1766138401 is greater than
  // 1766138400-002, so a suffix never moves a group past the next second.
  EXPECT_EQ(store().groupIds().back(), "1766138401");
}

TEST_F(QuadGroupStoreTest, ADamagedStoreNeverLosesWhatItHeld) {
  const std::string key = QuadGroupStore::storeKey("ann@example.com");
  // The whole value is not an object: it reads as no groups and is kept
  // under a key of its own when a new group is written.
  defaults_->setValue(key, nlohmann::json::array({"1766138000", {{"CAM-A", "1"}}}));
  EXPECT_TRUE(store().groups().empty());
  // Kept in a variable because the name of the set-aside key is asked of the same store object
  // that did the write.
  auto writer = store();
  ASSERT_TRUE(writer.addGroup(QuadGroupStore::makeGroup({{"CAM-B", 1}}, "new"), 1766138400));
  EXPECT_EQ(writer.movedAsideTo(), key + ".damaged.1");
  restart();
  // Compared after a restart, so the damaged value must have reached the file unchanged under its
  // new key.
  EXPECT_EQ(defaults_->value(key + ".damaged.1"),
            nlohmann::json::array({"1766138000", {{"CAM-A", "1"}}}));
  EXPECT_EQ(store().groupIds(), (std::vector<std::string>{"1766138400"}));

  // Entries that are not groups are skipped by readers and carried over by writers.
  auto raw = *defaults_->map(key);
  raw["1766130000"] = "not a group";
  // One object with several kinds of wrong value: a slot stored as a number still reads as 2, text
  // without digits reads as 0, "4th" reads as 4 from its leading digit, and a numeric name counts
  // as no name.
  raw["1766130001"] = nlohmann::json{{"CAM-C", 2}, {"CAM-D", "x"}, {"CAM-E", "4th"}, {"KRC", 7}};
  defaults_->setMap(key, raw);
  // The plain string is left out, while the object is listed in spite of its odd values.
  EXPECT_EQ(store().groupIds(), (std::vector<std::string>{"1766130001", "1766138400"}));
  const auto odd = *store().group("1766130001");
  EXPECT_EQ(QuadGroupStore::nameOf(odd), std::nullopt) << "a name that is not text";
  EXPECT_EQ(QuadGroupStore::camerasOf(odd),
            (std::vector<QuadGroupCamera>{{"CAM-C", 2}, {"CAM-D", 0}, {"CAM-E", 4}}));
  // Removing a sound group writes the map again, which is the moment when entries the readers skip
  // could be lost.
  ASSERT_TRUE(store().removeGroup("1766138400"));
  restart();
  EXPECT_EQ(defaults_->map(key)->at("1766130000"), "not a group");
  EXPECT_TRUE(defaults_->map(key)->contains("1766130001"));

  // Creating the store when missing never overwrites what is there.
  store().ensureExists();
  EXPECT_TRUE(defaults_->map(key)->contains("1766130001"));
  // An account without a store gets an empty map, which differs from having no value: the
  // comparison below fails if the key is still absent.
  store("new@example.com").ensureExists();
  EXPECT_EQ(defaults_->map(QuadGroupStore::storeKey("new@example.com")), Map{});
}

TEST_F(QuadGroupStoreTest, RemovingACameraDeletesTheGroupOnlyWithItsLastCamera) {
  using R = QuadGroupStore::CameraRemoval;
  struct Case {
    const char* what;
    std::vector<QuadGroupCamera> cameras;
    std::string groupID;
    std::string camera;
    R outcome;
    // 0 when no camera was removed; the slots in these cases start at 1.
    std::int64_t freedSlot;
    std::optional<std::vector<QuadGroupCamera>> left;  // none: the group is gone
  };
  const std::vector<Case> cases = {
      {"one of two, the first named",
       {{"CAM-A", 1}, {"CAM-B", 2}},
       "1766138400",
       "CAM-A",
       R::CameraRemoved,
       1,
       std::vector<QuadGroupCamera>{{"CAM-B", 2}}},
      {"one of two, the second named",
       {{"CAM-A", 1}, {"CAM-B", 2}},
       "1766138400",
       "CAM-B",
       R::CameraRemoved,
       2,
       std::vector<QuadGroupCamera>{{"CAM-A", 1}}},
      {"the last camera", {{"CAM-A", 3}}, "1766138400", "CAM-A", R::GroupRemoved, 3, std::nullopt},
      {"a camera not in the group",
       {{"CAM-A", 1}},
       "1766138400",
       "CAM-Z",
       R::CameraMissing,
       0,
       std::vector<QuadGroupCamera>{{"CAM-A", 1}}},
      {"a group not in the store",
       {{"CAM-A", 1}},
       "1700000000",
       "CAM-A",
       R::GroupMissing,
       0,
       std::vector<QuadGroupCamera>{{"CAM-A", 1}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Cases share one settings file. With the group of the case before still stored, the same
    // second would give 1766138400-001 and the assertion below would fail.
    defaults_->remove(QuadGroupStore::storeKey("ann@example.com"));
    ASSERT_EQ(store().addGroup(QuadGroupStore::makeGroup(c.cameras, "Group"), 1766138400),
              "1766138400");
    const auto result = store().removeCamera(c.groupID, c.camera);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(result.freedSlot, c.freedSlot);
    restart();
    // Looks up the group that was added, not c.groupID, so the case with an unknown group also
    // proves that the existing one was left alone.
    const auto group = store().group("1766138400");
    if (!c.left) {
      EXPECT_FALSE(group);
      continue;
    }
    ASSERT_TRUE(group);
    EXPECT_EQ(QuadGroupStore::camerasOf(*group), *c.left);
    EXPECT_EQ(QuadGroupStore::nameOf(*group), "Group");
  }
}

TEST_F(QuadGroupStoreTest, ANewBuildIsMarkedOnceAndNeverResetsTheGroups) {
  const auto id = store().addGroup(QuadGroupStore::makeGroup({{"CAM-A", 1}}, "Kept"), 1766138400);
  EXPECT_TRUE(QuadGroupStore::markBuildStarted(*defaults_, "2.4.0.17"));
  EXPECT_EQ(defaults_->string("2.4.0.17"), "yes");
  // The mark has to be found in the file, not just in memory, for the second call to return false.
  restart();
  EXPECT_FALSE(QuadGroupStore::markBuildStarted(*defaults_, "2.4.0.17")) << "the same build again";
  EXPECT_TRUE(QuadGroupStore::markBuildStarted(*defaults_, "2.4.1.3")) << "the next build";
  EXPECT_EQ(store().groupIds(), (std::vector<std::string>{*id}))
      << "the groups survive every upgrade";
}

TEST_F(QuadGroupStoreTest, TheGroupListKeepsItsSelectionByGroupId) {
  std::vector<std::string> ids;
  // Ids one second apart put G0 to G3 in rows 0 to 3.
  for (int n = 0; n < 4; ++n)
    ids.push_back(*store().addGroup(
        QuadGroupStore::makeGroup({{"CAM-" + std::to_string(n), 1}}, "G" + std::to_string(n)),
        1766138400 + n));
  QuadGroupList list;
  list.loadLocalQuadFile(store());
  ASSERT_EQ(list.rows().size(), 4u);
  EXPECT_EQ(list.rows()[1].groupName, "G1");
  EXPECT_EQ(list.rows()[1].cameraList, (std::vector<QuadGroupCamera>{{"CAM-1", 1}}));
  EXPECT_EQ(list.currentQuadSelIndex(), -1);

  struct Case {
    const char* what;
    std::string removed;
    int selectedRow;  // after the reload
    std::optional<std::string> selected;
  };
  list.selectRow(2);  // G2
  // The cases build on each other. G2 starts in row 2; without G0 the rows are G1, G2, G3 and it
  // moves to row 1; without G3 it stays there; once it is removed itself, the index falls to -1.
  const std::vector<Case> cases = {
      {"a group listed before the selected one", ids[0], 1, ids[2]},
      {"a group listed after it", ids[3], 1, ids[2]},
      {"the selected group itself", ids[2], -1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(store().removeGroup(c.removed));
    // The removal went to the store alone, so the list learns of it through this reload and finds
    // its selection again by id, not by row.
    list.loadLocalQuadFile(store());
    EXPECT_EQ(list.currentQuadSelIndex(), c.selectedRow);
    EXPECT_EQ(list.selectedGroupID(), c.selected);
    // With a selected row of -1 no row matches, so this also checks that no flag is left behind.
    for (int row = 0; row < static_cast<int>(list.rows().size()); ++row)
      EXPECT_EQ(list.rows()[static_cast<std::size_t>(row)].isSelected, row == c.selectedRow) << row;
  }
  list.selectRow(5);  // the create-group row or beyond: no group
  EXPECT_EQ(list.currentQuadSelIndex(), -1);
}

TEST_F(QuadGroupStoreTest, TheGroupListFollowsDeletionsAndAnnouncedChanges) {
  const auto a = *store().addGroup(QuadGroupStore::makeGroup({{"CAM-A", 1}}, "A"), 1766138400);
  const auto b = *store().addGroup(QuadGroupStore::makeGroup({{"CAM-B", 1}}, "B"), 1766138500);
  QuadGroupList list;
  list.loadLocalQuadFile(store());
  list.selectRow(1);  // B

  auto writer = store();
  EXPECT_FALSE(list.deleteGroup(writer, a)) << "another group: the shown one plays on";
  EXPECT_EQ(list.selectedGroupID(), b);
  // B moved from row 1 to row 0 without a load call here, so deleteGroup refreshes the rows
  // itself.
  EXPECT_EQ(list.currentQuadSelIndex(), 0);

  struct Case {
    const char* what;
    std::string object;
    bool groupViewShown;
    bool playAgain;
    bool selectFirst;
    std::optional<std::string> selectedAfter;
  };
  // The cases share one list and run in order: the third drops the selection, and the fourth
  // relies on that. The object is either a group id or the name that announces a deletion. Only an
  // id equal to the selected one, with the group view shown, asks for playing again.
  const std::vector<Case> cases = {
      {"the shown group was saved", b, true, true, false, b},
      {"another group was saved", "1766138999", true, false, false, b},
      {"the view removed its group", "kquadDeletedNotificationName", true, false, true,
       std::nullopt},
      {"a new group while none is selected, camera view", "1766138999", false, false, false,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto steps = list.groupsChanged(store(), c.object, c.groupViewShown);
    EXPECT_EQ(steps.playSelectedAgain, c.playAgain);
    EXPECT_EQ(steps.selectFirstLater, c.selectFirst);
    EXPECT_EQ(list.selectedGroupID(), c.selectedAfter);
  }
  // The loop ended with nothing selected. B is still in the store, because the third case only
  // announced a deletion, so it can be selected again as row 0.
  list.selectRow(0);
  EXPECT_TRUE(list.deleteGroup(writer, b)) << "the shown group: the host stops the tiles";
  EXPECT_EQ(list.currentQuadSelIndex(), -1);
  EXPECT_TRUE(list.rows().empty());
  EXPECT_TRUE(store().groups().empty());
}

}  // namespace
}  // namespace camclient::home
