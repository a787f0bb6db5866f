/*
 * Decides from the start-up configuration whether an update is offered and whether it is
 * mandatory. setModel() is the entry point: it stores the configuration, lets evaluate() compare
 * the release date with the date inside the build's version, copies the decision into the members
 * and then posts the notification. evaluate() and its helpers are static or free functions that
 * touch no shared state, so they can be called with any model and version.
 */
#include "app/StartupManager.h"

#include <QDate>
#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <charconv>
#include <limits>

#include "app/Version.h"
#include "platform/notification_center.h"

namespace camclient::app {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
// In "1.2.240315" the six characters from index 4 are "240315"; the fixed position fits a
// one-digit major and minor number.
constexpr std::size_t kBuildDateAt = 4;
constexpr std::size_t kBuildDateLength = 6;

// A whole number of days, or none for a missing or malformed text.
std::optional<std::int64_t> wholeDays(const std::optional<std::string>& text) {
  // std::from_chars takes no leading plus sign, so one is skipped by hand. It must also consume
  // the text to its end: "+7" gives 7, while "7d" and a number too large for 64 bits give none.
  if (!text || text->empty()) return std::nullopt;
  std::int64_t days = 0;
  const char* begin = text->data();
  const char* end = begin + text->size();
  if (*begin == '+') ++begin;
  const auto [last, error] = std::from_chars(begin, end, days);
  if (error != std::errc() || last != end) return std::nullopt;
  return days;
}

// Whether `difference` seconds is more than `days` whole days, without
// overflowing for absurd day counts.
bool moreThanDays(std::int64_t difference, std::int64_t days) {
  // Beyond this limit the product below could overflow, so such day counts are answered without
  // multiplying. For 3 days the bound is 259200 seconds: a difference of 259200 is not more,
  // 259201 is.
  constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / kSecondsPerDay;
  if (days >= kLimit) return false;
  if (days <= -kLimit) return true;
  return difference > days * kSecondsPerDay;
}

// A missing priority counts as neither "9" nor "4" and so forces nothing. For "4" the version list
// is tried first, and the day limit matters only when the version is not in it.
bool isForced(const model::AppModel& entry, std::string_view version, std::int64_t newer) {
  const std::string priority = entry.priority.value_or(std::string());
  if (priority == "9") return true;
  if (priority != "4") return false;
  const auto& listed = entry.mustUpgradeVersions;
  if (std::find(listed.begin(), listed.end(), version) != listed.end()) return true;
  const auto days = wholeDays(entry.mustUpgradeBeforeDays);
  return days && moreThanDays(newer, *days);
}

}  // namespace

StartupManager& StartupManager::shareInstance() {
  static StartupManager instance;
  return instance;
}

std::string_view StartupManager::shortVersionString() { return kShortVersionString; }

std::shared_ptr<const model::AppModel> StartupManager::currentOsModel(
    const model::StartUpModel* model) {
  if (!model || !model->appVersion || !model->appVersion->apps) return nullptr;
  // Null entries are skipped. The returned shared pointer keeps the entry alive even if the
  // configuration is replaced meanwhile.
  for (const auto& entry : *model->appVersion->apps) {
    if (entry && entry->os == kReleaseOs) return entry;
  }
  return nullptr;
}

std::shared_ptr<const model::AppModel> StartupManager::currentOsModel() const {
  return currentOsModel(model_.get());
}

std::int64_t StartupManager::timeIntervalWithDateString(std::optional<std::string_view> text) {
  if (!text) return 0;
  const QDate date =
      QDate::fromString(QString::fromUtf8(text->data(), static_cast<qsizetype>(text->size())),
                        QStringLiteral("yyyyMMdd"));
  if (!date.isValid()) return 0;
  return QDateTime(date, QTime(0, 0)).toSecsSinceEpoch();
}

StartupManager::Decision StartupManager::evaluate(const model::StartUpModel* model,
                                                  std::string_view version) {
  Decision decision;
  const auto entry = currentOsModel(model);
  // The length check comes before substr(), so the six date characters are known to exist.
  if (!entry || version.size() < kBuildDateAt + kBuildDateLength) return decision;
  const std::int64_t release = timeIntervalWithDateString(entry->releaseDate);
  // The version carries a two-digit year, so "240315" becomes "20240315" and reads in the same
  // format as the release date.
  const std::int64_t build = timeIntervalWithDateString(
      "20" + std::string(version.substr(kBuildDateAt, kBuildDateLength)));
  // Zero stands for a date that did not read. With build 20240315, release 20240320 and no clock
  // change between, the difference is 432000 seconds; under priority "4" a limit of "3" days
  // forces the update and "5" does not.
  if (release == 0 || build == 0 || release <= build) return decision;
  decision.isNeedUpdate = true;
  decision.updateUrl = entry->url;
  decision.isForceUpdate = isForced(*entry, version, release - build);
  return decision;
}

void StartupManager::setModel(std::shared_ptr<const model::StartUpModel> model) {
  model_ = std::move(model);
  // A null configuration, or one without appConfig, clears the address instead of keeping the
  // previous one.
  latestWanIp_ = model_ && model_->appConfig ? model_->appConfig->wanIp : std::nullopt;
  const Decision decision = evaluate(model_.get(), shortVersionString());
  isNeedUpdate_ = decision.isNeedUpdate;
  isForceUpdate_ = decision.isForceUpdate;
  if (decision.isNeedUpdate) updateUrl_ = decision.updateUrl;
  // Posted last, so an observer that reads the manager finds the new state.
  platform::NotificationCenter::defaultCenter().post(std::string(kNeedUpdateNotificationName));
}

}  // namespace camclient::app
