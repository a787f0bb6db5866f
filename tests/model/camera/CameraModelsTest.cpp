/*
 * Checks how camera answers are decoded and what the models derive from the decoded fields. Most
 * tests either decode a small JSON text or fill in a model by hand, then look at fields and
 * derived values such as the typed status, the quality list or a formatted time. Two rules run
 * through them: a key that is absent or of the wrong kind leaves the field at its default, and
 * derived values cope with missing or odd input without throwing.
 */
#include <gtest/gtest.h>

#include "model/camera/CameraModels.h"
#include "model/camera/FirmwareVersion.h"

namespace camclient::model {
namespace {

std::shared_ptr<CamerasModel> cameras(const char* json) {
  return decodeModel<CamerasModel>(nlohmann::json::parse(json));
}

TEST(CamerasModel, AnswerWithoutOrWithEmptyInfos) {
  EXPECT_FALSE(cameras(R"({})")->infos);
  const auto empty = cameras(R"({"infos":[]})");
  ASSERT_TRUE(empty->infos);
  EXPECT_TRUE(empty->infos->empty());
}

// An entry without info is kept in the list with a null pointer, so the list's size says nothing
// about how many cameras have details.
TEST(CamerasModel, EntryWithoutInfoAndInfoWithSomeSections) {
  const auto model = cameras(R"({"infos":[{"did":"A"},
      {"did":"B","info":{"base":{"onlineStatus":2},"capability":{"ptz":"1"}}}]})");
  ASSERT_EQ(model->infos->size(), 2u);
  EXPECT_EQ((*model->infos)[0]->did, "A");
  EXPECT_EQ((*model->infos)[0]->info, nullptr);

  const auto& info = (*model->infos)[1]->info;
  ASSERT_NE(info, nullptr);
  ASSERT_NE(info->base, nullptr);
  EXPECT_EQ(info->base->onlineStatus, 2);
  ASSERT_NE(info->capability, nullptr);
  EXPECT_TRUE(info->capability->isPtzCamera());
  // The expected model takes over the two section pointers, so those are equal by identity and the
  // comparison turns on the sections left null.
  CameraModel onlyTwo;
  onlyTwo.base = info->base;
  onlyTwo.capability = info->capability;
  EXPECT_EQ(*info, onlyTwo);  // the other thirteen sections stay none
}

// A key in the wrong case is treated as unknown. "Mic":false therefore leaves mic at its default
// of true, although the capability section around it is decoded.
TEST(CameraModel, KeysDifferingInLetterCaseFillNothing) {
  const auto model = decodeModel<CameraModel>(nlohmann::json::parse(
      R"({"Base":{"onlineStatus":2},"tfCardConfig":{"status":"2"},"capability":{"Mic":false}})"));
  EXPECT_EQ(model->base, nullptr);
  EXPECT_EQ(model->tfcardConfig, nullptr);
  ASSERT_NE(model->capability, nullptr);
  EXPECT_TRUE(model->capability->mic);
}

// Copying the pointer does not copy the camera: record and the answer hold the same object, so a
// change through one shows in the other. Code that needs a private version has to copy the model,
// and even that copy would share its sections.
TEST(CameraModel, SectionsAreSharedBetweenTheAnswerAndItsHolders) {
  const auto answer = cameras(R"({"infos":[{"did":"A","info":{"base":{"accessKey":"k"}}}]})");
  const std::shared_ptr<CameraModel> record = answer->infos->front()->info;
  record->base->accessKey = "changed";
  EXPECT_EQ(answer->infos->front()->info->base->accessKey, "changed");
}

// onlineStatus keeps the integer that was sent, while status() maps anything outside its known
// values to Offline: 8 stays 8 but reads as Offline. A missing key or a wrong kind leaves the raw
// value at its default of 1, so 2.0 does not count as online.
TEST(BaseSetting, OnlineStatusAndItsTypedForm) {
  struct Case {
    const char* json;
    std::int64_t raw;
    CameraStatus status;
  } const cases[] = {
      {R"({})", 1, CameraStatusOffline},
      {R"({"onlineStatus":1})", 1, CameraStatusOffline},
      {R"({"onlineStatus":2})", 2, CameraStatusOnline},
      {R"({"onlineStatus":3})", 3, CameraStatusOffline},
      {R"({"onlineStatus":4})", 4, CameraStatusUpgrading},
      {R"({"onlineStatus":8})", 8, CameraStatusOffline},
      {R"({"onlineStatus":0})", 0, CameraStatusOffline},
      {R"({"onlineStatus":-2})", -2, CameraStatusOffline},
      {R"({"onlineStatus":"2"})", 1, CameraStatusOffline},  // text is the wrong kind
      {R"({"onlineStatus":2.0})", 1, CameraStatusOffline},  // so is a float
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    const auto base = decodeModel<BaseSetting>(nlohmann::json::parse(c.json));
    EXPECT_EQ(base->onlineStatus, c.raw);
    EXPECT_EQ(base->status(), c.status);
  }
}

// The conversion is strict and gives nullopt for other numbers; the fallback to Offline belongs to
// BaseSetting::status(). The values are not flags to be combined, so 3 is not read as 1 and 2
// together.
TEST(CameraStatus, ComesOnlyFromItsThreeValues) {
  EXPECT_EQ(cameraStatusFromRaw(1), CameraStatusOffline);
  EXPECT_EQ(cameraStatusFromRaw(2), CameraStatusOnline);
  EXPECT_EQ(cameraStatusFromRaw(4), CameraStatusUpgrading);
  for (std::int64_t raw : {0, 3, 5, 8, -1})
    EXPECT_EQ(cameraStatusFromRaw(raw), std::nullopt) << raw;
}

// Three things must hold: status online, both versions present, and the offered one greater. Parts
// count as numbers, so 1.9.0 is older than 1.10.0 because 9 is less than 10, and 1.02 equals 1.2.
// Missing parts count as zero, which makes 1.0 equal to 1.0.0. Parts with letters are ordered as
// text, so 3-beta comes before 3-rc.
TEST(BaseSetting, NewFirmwareOnlyForAnOnlineCameraWithANewerVersion) {
  struct Case {
    std::int64_t onlineStatus;
    std::optional<std::string> installed;
    std::optional<std::string> offered;
    bool expected;
  } const cases[] = {
      {2, "2.0.1", "2.0.2", true},
      {2, "2.0.1", std::nullopt, false},
      {2, std::nullopt, "2.0.2", false},
      {2, "2.0.2", "2.0.2", false},
      {2, "2.0.3", "2.0.2", false},
      {1, "2.0.1", "2.0.2", false},  // offline
      {4, "2.0.1", "2.0.2", false},  // upgrading
      {8, "2.0.1", "2.0.2", false},
      // Numeric comparison part by part, not text order.
      {2, "1.9.0", "1.10.0", true},
      {2, "1.10.0", "1.9.0", false},
      {2, "V1.9", "V1.10", true},
      {2, "1.0", "1.0.0", false},
      {2, "1.0", "1.0.1", true},
      {2, "1.02", "1.2", false},
      {2, "1.2.3-beta", "1.2.3-rc", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.installed.value_or("none") + " -> " + c.offered.value_or("none"));
    BaseSetting base;
    base.onlineStatus = c.onlineStatus;
    base.fwVersion = c.installed;
    base.newFwVersion = c.offered;
    EXPECT_EQ(base.fwHaveNewVersion(), c.expected);
  }
}

// Only the sign of the result has a meaning. The long parts do not fit a 64-bit integer, so the
// comparison must not convert them to one; as text, the part starting with 9 would wrongly come
// out greater. Leading zeros are ignored, which makes 007 equal to 7.
TEST(FirmwareVersion, ComparesNumbersOfAnyLength) {
  EXPECT_LT(compareVersions("1.99999999999999999999", "1.100000000000000000000"), 0);
  EXPECT_GT(compareVersions("10", "9"), 0);
  EXPECT_EQ(compareVersions("1", "1.0.0"), 0);
  EXPECT_EQ(compareVersions("007.1", "7.1"), 0);
  EXPECT_LT(compareVersions("1.a", "1.b"), 0);
}

// Microphone and speaker count as present until the answer denies them, the other flags checked
// here as absent until it grants them. An explicit null does not count as a denial: speaker stays
// true.
TEST(WCapability, DefaultsAndFlags) {
  const auto none = decodeModel<WCapability>(nlohmann::json::object());
  EXPECT_TRUE(none->mic);
  EXPECT_TRUE(none->speaker);
  EXPECT_FALSE(none->onvif);
  EXPECT_FALSE(none->hibernate);
  EXPECT_FALSE(none->privLiveStream);

  const auto noMic =
      decodeModel<WCapability>(nlohmann::json::parse(R"({"mic":false,"speaker":null})"));
  EXPECT_FALSE(noMic->mic);
  EXPECT_TRUE(noMic->speaker);
}

// The flag is the text "1", compared without trimming. The number 1 is the wrong kind for this
// field and leaves it unset.
TEST(WCapability, PtzCameraOnlyForExactlyOne) {
  struct Case {
    const char* json;
    bool ptz;
  } const cases[] = {
      {R"({"ptz":"1"})", true},   {R"({})", false},        {R"({"ptz":"0"})", false},
      {R"({"ptz":" 1"})", false}, {R"({"ptz":1})", false}, {R"({"ptz":"1 "})", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.json);
    EXPECT_EQ(decodeModel<WCapability>(nlohmann::json::parse(c.json))->isPtzCamera(), c.ptz);
  }
}

// The text is split at commas and each item at its colons; only items of exactly two pieces are
// kept. "1:SD" becomes Q("SD", "1"), with the name first although the text puts it last. Spaces
// and tabs around the pieces are trimmed. A lone ":" counts, as it gives two empty pieces, and
// duplicates stay in the list.
TEST(WCapability, QualitiesParseIntoResolutionsInTextOrder) {
  using Q = QualityModel;
  struct Case {
    std::optional<std::string> qualities;
    std::vector<QualityModel> expected;
  } const cases[] = {
      {std::nullopt, {}},
      {"", {}},
      {"1:SD,2:HD", {Q("SD", "1"), Q("HD", "2")}},
      {" 2 : HD ", {Q("HD", "2")}},
      {"\t3\t:\tFHD\t", {Q("FHD", "3")}},
      {"1:SD,HD,2:a:b,3:FHD", {Q("SD", "1"), Q("FHD", "3")}},  // no ":" or two ":" skipped
      {":", {Q("", "")}},
      {"1:SD,", {Q("SD", "1")}},  // the empty item after the comma is skipped
      {"1:SD,1:SD", {Q("SD", "1"), Q("SD", "1")}},
      {"1:\nSD", {Q("\nSD", "1")}},  // line breaks are not trimmed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.qualities.value_or("none"));
    WCapability capability;
    capability.qualities = c.qualities;
    EXPECT_EQ(capability.qualitiesArr(), c.expected);
  }
}

// A token may come without stream or server, so stream has to be checked for null before its
// addresses are read; each address inside it is optional as well.
TEST(LiveSecToken, StreamAddressesAndServer) {
  const auto none = decodeModel<LiveSecToken>(nlohmann::json::parse(R"({"reqType":"3"})"));
  EXPECT_EQ(none->stream, nullptr);
  EXPECT_FALSE(none->reqServer);

  const auto upnp =
      decodeModel<LiveSecToken>(nlohmann::json::parse(R"({"stream":{"wanUrl":"rtsp://w"}})"));
  ASSERT_NE(upnp->stream, nullptr);
  EXPECT_EQ(upnp->stream->wanUrl, "rtsp://w");
  EXPECT_FALSE(upnp->stream->localUrl);

  const auto misspelt = decodeModel<LiveSecToken>(nlohmann::json::parse(R"({"encryptMode":"1"})"));
  EXPECT_FALSE(misspelt->encrytMode);  // the answer's key is "encrytMode"
}

// MonitorConfig treats a missing enable as off, while CloudStorConfig keeps it optional. Testing
// that optional directly only tells whether it is present, so has_value() comes before the
// dereference. A sensitivity of 0 is a real setting and differs from an unset one.
TEST(MonitorAndCloudStorConfig, EnableDefaultsDiffer) {
  const auto monitor = decodeModel<MonitorConfig>(nlohmann::json::object());
  EXPECT_FALSE(monitor->enable);
  EXPECT_FALSE(monitor->susceptiveness);
  const auto cloud = decodeModel<CloudStorConfig>(nlohmann::json::object());
  EXPECT_FALSE(cloud->enable.has_value());  // unknown, not false
  const auto cloudOff = decodeModel<CloudStorConfig>(nlohmann::json::parse(R"({"enable":false})"));
  ASSERT_TRUE(cloudOff->enable.has_value());
  EXPECT_FALSE(*cloudOff->enable);
  const auto sensitivity =
      decodeModel<MonitorConfig>(nlohmann::json::parse(R"({"susceptiveness":0})"));
  EXPECT_EQ(sensitivity->susceptiveness, 0);
}

// Text of four characters or fewer is refused first, then the colons are removed and at least four
// characters must remain; the result is the first two, a colon and the next two. "8:30:00" becomes
// "83000" and so "83:00". "1230" fails the first check although it has enough digits, and "12:3:"
// fails the second with "123".
TEST(Policy, FormatsStoredTimesAsHoursAndMinutes) {
  struct Case {
    std::optional<std::string> stored;
    std::optional<std::string> formatted;
  } const cases[] = {
      {std::nullopt, std::nullopt},
      {"08:30:00", "08:30"},
      {"0830x", "08:30"},
      {"12:30", "12:30"},
      {"1230", std::nullopt},  // four characters or fewer
      {"", std::nullopt},
      {"8:30:00", "83:00"},     // the hours are always the first two characters
      {":::::", std::nullopt},  // nothing left once the colons are gone
      {"1:2:3", std::nullopt},  // three characters left
      {"12:3:", std::nullopt},
      {"\xC3\xA9\xC3\xA9:\xC3\xA9\xC3\xA9", "\xC3\xA9\xC3\xA9:\xC3\xA9\xC3\xA9"},
  };
  // Start and end get the same text, so both formatters are held to the same rules. The last row
  // uses two-byte letters: counting bytes would cut it to one letter on either side of the colon,
  // so the lengths must count characters.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored.value_or("none"));
    Policy policy;
    policy.startTime = c.stored;
    policy.endTime = c.stored;
    EXPECT_EQ(policy.formatStartTime(), c.formatted);
    EXPECT_EQ(policy.formatEndTime(), c.formatted);
  }
}

// Unlike the camera sections above, a policy holds its fields by value, the list of weekdays
// included. A copy can therefore be edited and dropped without touching the source.
TEST(Policy, ACopyIsIndependentOfItsSource) {
  const auto source = decodeModel<Policy>(nlohmann::json::parse(
      R"({"no":"1","enable":true,"startTime":"08:00:00","weekDays":["1","2"]})"));
  Policy copy = *source;
  EXPECT_EQ(copy, *source);
  copy.weekDays->push_back("3");
  copy.enable = false;
  copy.no = "2";
  EXPECT_EQ(source->weekDays->size(), 2u);
  EXPECT_TRUE(source->enable);
  EXPECT_EQ(source->no, "1");
}

// An empty array means that there are no view angles, a missing key that the answer said nothing
// about them; the optional list keeps the two apart.
TEST(ViewAnglesConfig, EmptyArrayVersusAbsentKey) {
  const auto empty = decodeModel<ViewAnglesConfig>(nlohmann::json::parse(R"({"viewAngles":[]})"));
  ASSERT_TRUE(empty->viewAngles);
  EXPECT_TRUE(empty->viewAngles->empty());
  EXPECT_FALSE(decodeModel<ViewAnglesConfig>(nlohmann::json::object())->viewAngles);
}

}  // namespace
}  // namespace camclient::model
