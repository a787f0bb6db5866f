// Evaluating the start-up configuration: which release is offered, when it is
// mandatory, and the notification of every evaluation.
#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "app/StartupManager.h"
#include "model/mapper/ModelMapper.h"
#include "platform/notification_center.h"

using camclient::app::kNeedUpdateNotificationName;
using camclient::app::StartupManager;
using camclient::model::StartUpModel;
using nlohmann::json;

namespace {

// The start-up answer with one release entry (or the given list of them).
std::shared_ptr<StartUpModel> answer(json apps, json appConfig = json{{"wanIp", "203.0.113.7"}}) {
  // Decoding real JSON, instead of filling the model by hand, lets a row pass values of the wrong
  // kind, such as a number where a string belongs.
  auto model = camclient::model::decodeModel<StartUpModel>(
      json{{"appConfig", appConfig}, {"appVersion", {{"apps", apps}}}});
  EXPECT_TRUE(model);
  return model;
}

json release(const std::string& date, const std::string& priority = "1") {
  return {{"os", "macos"},
          {"url", "https://example.com/get/" + date},
          {"priority", priority},
          {"releaseDate", date}};
}

// Works on its own copy of the entry and adds the key or replaces it: the rows below add
// mustUpgradeBeforeDays this way and turn os from macos into windows. Calls can be nested to set
// two keys.
json with(json entry, const std::string& key, json value) {
  entry[key] = std::move(value);
  return entry;
}

TEST(StartupManagerEvaluate, VersionsPrioritiesAndMandatoryDays) {
  // The last six digits are the build day as yyMMdd, so 200601 compares with the release date
  // 20200601. The expected flags below are counted from this day.
  const std::string build = "2.1.200601";  // built on 1 June 2020
  struct Case {
    std::string what;
    json apps;
    std::string version;
    bool need;
    bool force;
  };
  // June has 30 days, so 20200701 is 30 days after the build and 20200702 is 31: with 30 allowed
  // only the second is forced, and with 0 allowed one day is enough. The listed version carries
  // 999 days so that the limit cannot be what forces it. 20210101 is 214 days after the build, yet
  // a limit given as a number or as a word forces nothing. No row forces an update that is not
  // also needed, even at priority 9.
  const std::vector<Case> cases{
      {"same day as the build", json::array({release("20200601")}), build, false, false},
      {"older than the build", json::array({release("20200501", "9")}), build, false, false},
      {"one day newer", json::array({release("20200602")}), build, true, false},
      {"priority 9", json::array({release("20200602", "9")}), build, true, true},
      {"priority 4, 30 days newer, 30 allowed",
       json::array({with(release("20200701", "4"), "mustUpgradeBeforeDays", "30")}), build, true,
       false},
      {"priority 4, 31 days newer, 30 allowed",
       json::array({with(release("20200702", "4"), "mustUpgradeBeforeDays", "30")}), build, true,
       true},
      {"priority 4, version listed",
       json::array({with(with(release("20200602", "4"), "mustUpgradeBeforeDays", "999"),
                         "mustUpgradeVersions", json::array({"2.1.200501", build}))}),
       build, true, true},
      {"priority 4, days missing", json::array({release("20210101", "4")}), build, true, false},
      {"priority 4, days not a number",
       json::array({with(release("20210101", "4"), "mustUpgradeBeforeDays", "thirty")}), build,
       true, false},
      {"priority 4, days of the wrong kind",
       json::array({with(release("20210101", "4"), "mustUpgradeBeforeDays", 30)}), build, true,
       false},
      {"priority 4, 0 days",
       json::array({with(release("20200602", "4"), "mustUpgradeBeforeDays", "0")}), build, true,
       true},
      {"priority 4, absurd days",
       json::array({with(release("20210101", "4"), "mustUpgradeBeforeDays", "99999999999999999")}),
       build, true, false},
      {"version too short for a date", json::array({release("20300101", "9")}), "2.1.2006", false,
       false},
      {"empty version", json::array({release("20300101", "9")}), "", false, false},
      {"version whose date does not read", json::array({release("20300101", "9")}), "2.1.2x0601",
       false, false},
      {"release date that does not read", json::array({release("2020-07-01", "9")}), build, false,
       false},
      {"release date missing", json::array({{{"os", "macos"}, {"priority", "9"}}}), build, false,
       false},
      {"no entry for this system", json::array({with(release("20300101", "9"), "os", "windows")}),
       build, false, false},
      {"only the first entry counts", json::array({release("20200501"), release("20300101", "9")}),
       build, false, false},
      {"a gap in the list is skipped", json::array({"not an object", release("20200602")}), build,
       true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto model = answer(c.apps);
    const auto decision = StartupManager::evaluate(model.get(), c.version);
    EXPECT_EQ(decision.isNeedUpdate, c.need);
    EXPECT_EQ(decision.isForceUpdate, c.force);
    // The entry is dereferenced here, so rows without an offer are left out; the windows row has
    // no entry for this system to point at.
    if (c.need) {
      EXPECT_EQ(decision.updateUrl, StartupManager::currentOsModel(model.get())->url);
    }
  }
  EXPECT_FALSE(StartupManager::evaluate(nullptr, build).isNeedUpdate);
  const auto noVersions =
      camclient::model::decodeModel<StartUpModel>(json{{"appConfig", json::object()}});
  EXPECT_FALSE(StartupManager::evaluate(noVersions.get(), build).isNeedUpdate);
}

TEST(StartupManagerEvaluate, DatesReadAsLocalMidnight) {
  // The expected value is built in local time, so the test holds in whatever time zone it runs.
  EXPECT_EQ(StartupManager::timeIntervalWithDateString("20200315"),
            QDateTime(QDate(2020, 3, 15), QTime(0, 0)).toSecsSinceEpoch());
  // Each text fails in its own way: no text, separators, month 13 with day 45, seven digits, nine
  // digits, letters. All give 0, the same value that a missing date gives below.
  for (const char* bad : {"", "2020-03-15", "20201345", "2020031", "202003150", "yyyyMMdd"}) {
    EXPECT_EQ(StartupManager::timeIntervalWithDateString(bad), 0) << bad;
  }
  EXPECT_EQ(StartupManager::timeIntervalWithDateString(std::nullopt), 0);
}

TEST(StartupManager, EveryEvaluationIsAnnouncedAndTheAddressKept) {
  auto& manager = StartupManager::shareInstance();
  EXPECT_EQ(&manager, &StartupManager::shareInstance());
  EXPECT_EQ(StartupManager::shortVersionString().size(), 10u);

  std::vector<bool> seenNeed;
  auto& centre = platform::NotificationCenter::defaultCenter();
  // The observer reads the flag from the manager during the call, so the list at the end shows
  // that the flags are set before the notification goes out, and that it goes out within setModel.
  const auto token = centre.addObserver(std::string(kNeedUpdateNotificationName),
                                        [&](const platform::Notification& note) {
                                          EXPECT_FALSE(note.object.has_value());
                                          seenNeed.push_back(manager.isNeedUpdate());
                                        });
  // A date in 2999 is newer than any real build and one in 2000 is older, so the result does not
  // hang on the version the test is built with.
  manager.setModel(answer(json::array({release("29991231", "9")})));
  EXPECT_TRUE(manager.isNeedUpdate());
  EXPECT_TRUE(manager.isForceUpdate());
  EXPECT_EQ(manager.updateUrl(), "https://example.com/get/29991231");
  EXPECT_EQ(manager.latestWanIp(), "203.0.113.7");
  ASSERT_TRUE(manager.currentOsModel());

  // Not newer: both flags clear, the address of the earlier offer kept.
  manager.setModel(answer(json::array({release("20000101", "9")}), json::object()));
  EXPECT_FALSE(manager.isNeedUpdate());
  EXPECT_FALSE(manager.isForceUpdate());
  EXPECT_EQ(manager.updateUrl(), "https://example.com/get/29991231");
  // This value follows the latest model alone, unlike the update address: an empty appConfig
  // clears it.
  EXPECT_EQ(manager.latestWanIp(), std::nullopt);

  manager.setModel(nullptr);
  EXPECT_FALSE(manager.isNeedUpdate());
  EXPECT_FALSE(manager.currentOsModel());
  // The observer holds references to local variables, so it has to be removed before the test
  // returns.
  centre.removeObserver(token);
  EXPECT_EQ(seenNeed, (std::vector<bool>{true, false, false}));
}

}  // namespace
