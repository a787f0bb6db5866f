/*
 * Reads and changes the account's groups, held as one JSON object under a single settings key.
 * Reads go through groups() and skip entries that are not objects. The writers take the whole map,
 * change one entry and hand it to writeAndFlush, which replaces the stored value and synchronizes
 * the settings. Within a group object the key length alone separates the name (three characters)
 * from the cameras, so the helpers that read groups must all apply the same test.
 */
#include "home/QuadGroupStore.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "cloud/Login.h"
#include "platform/log.h"
#include "platform/user_defaults.h"

namespace camclient::home {
namespace {

constexpr std::string_view kLogTag = "groups";

// Accepts a JSON integer or text: "3" and "3abc" both give 3, while "abc", a number too large for
// 64 bits or another JSON type gives 0. The range 1 to 4 is not checked here, so "12" gives 12.
std::int64_t slotValue(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<std::int64_t>();
  if (!value.is_string()) return 0;
  const auto& text = value.get_ref<const std::string&>();
  std::int64_t slot = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), slot);
  // Leading digits count, as an integer read of the text would take them.
  if (error != std::errc() || end == text.data()) return 0;
  return slot;
}

std::string secondText(std::time_t now) {
  char text[32];
  std::snprintf(text, sizeof text, "%lld", static_cast<long long>(now));
  return text;
}

}  // namespace

std::string QuadGroupStore::storeKey(std::string_view username) {
  return std::string(kKeyPrefix) + std::string(username);
}

std::optional<QuadGroupStore> QuadGroupStore::forSignedInUser() {
  auto username = cloud::Login::curUsername();
  if (!username || username->empty()) return std::nullopt;
  return QuadGroupStore(platform::UserDefaults::standard(), std::move(*username));
}

// The key is built from the member username_, not the parameter, which has already been moved
// from. This depends on username_ being declared before key_ in the class, because members are
// initialised in declaration order.
QuadGroupStore::QuadGroupStore(platform::UserDefaults& defaults, std::string username)
    : defaults_(&defaults), username_(std::move(username)), key_(storeKey(username_)) {}

QuadGroupStore::Map QuadGroupStore::groups() const {
  Map result;
  const auto stored = defaults_->map(key_);
  if (!stored) return result;
  for (const auto& [id, value] : *stored)
    if (value.is_object()) result.emplace(id, value);
  return result;
}

std::vector<std::string> QuadGroupStore::groupIds() const {
  std::vector<std::string> ids;
  for (const auto& entry : groups()) ids.push_back(entry.first);
  std::sort(ids.begin(), ids.end());
  return ids;
}

std::optional<QuadGroupStore::Map> QuadGroupStore::group(std::string_view groupID) const {
  auto all = groups();
  const auto found = all.find(std::string(groupID));
  if (found == all.end()) return std::nullopt;
  return found->second.get<Map>();
}

std::optional<std::string> QuadGroupStore::nameOf(const Map& group) {
  for (const auto& [key, value] : group) {
    if (key.size() != 3) continue;
    // The first three-character key decides: if its value is not text the group has no name, and
    // later keys are not tried.
    if (value.is_string()) return value.get<std::string>();
    return std::nullopt;
  }
  return std::nullopt;
}

std::vector<QuadGroupCamera> QuadGroupStore::camerasOf(const Map& group) {
  std::vector<QuadGroupCamera> cameras;
  for (const auto& [key, value] : group)
    if (key.size() != 3) cameras.push_back({key, slotValue(value)});
  return cameras;
}

QuadGroupStore::Map QuadGroupStore::makeGroup(const std::vector<QuadGroupCamera>& cameras,
                                              std::string_view name) {
  Map group;
  // Cameras are keyed by id, so a repeated id leaves one entry with the last slot given.
  for (const auto& camera : cameras) group[camera.cameraID] = std::to_string(camera.slot);
  group[std::string(kNameKey)] = std::string(name);
  return group;
}

std::string QuadGroupStore::uniqueGroupId(const Map& store, std::time_t now) {
  const std::string base = secondText(now);
  if (!store.contains(base)) return base;
  // Ids of the same second with a suffix: the next one goes above the highest.
  long long highest = 0;
  const std::string prefix = base + "-";
  for (const auto& entry : store) {
    const std::string& id = entry.first;
    // Skips ids without the prefix, and one that is the bare prefix with no suffix after it.
    if (id.size() <= prefix.size() || id.compare(0, prefix.size(), prefix) != 0) continue;
    long long suffix = 0;
    const auto [end, error] =
        std::from_chars(id.data() + prefix.size(), id.data() + id.size(), suffix);
    // Only a suffix that is a number to its end counts, so "-004x" does not raise the highest.
    if (error == std::errc() && end == id.data() + id.size()) highest = std::max(highest, suffix);
  }
  // With "1700000000", "1700000000-001" and "1700000000-004" stored, highest is 4 and the new id
  // is "1700000000-005". The gap at 002 is not filled, which keeps the new id sorting last.
  for (long long next = highest + 1;; ++next) {
    char suffix[32];
    std::snprintf(suffix, sizeof suffix, "%03lld", next);
    std::string id = prefix + suffix;
    if (!store.contains(id)) return id;
  }
}

QuadGroupStore::Map QuadGroupStore::readForWrite() {
  const auto stored = defaults_->value(key_);
  if (!stored || stored->is_null()) return {};
  if (stored->is_object()) return stored->get<Map>();
  // Not an object: keep what is there under a key of its own, so that a new
  // store written over it loses nothing that could still be recovered.
  for (int n = 1;; ++n) {
    std::string aside = key_ + ".damaged." + std::to_string(n);
    // Takes the first free number, so a copy set aside earlier is not overwritten: with
    // ".damaged.1" in use the value goes to ".damaged.2".
    if (defaults_->contains(aside)) continue;
    defaults_->setValue(aside, *stored);
    movedAsideTo_ = aside;
    platform::log::warning(kLogTag, "the group store is not an object; kept under ", aside);
    return {};
  }
}

bool QuadGroupStore::writeAndFlush(Map store) {
  // A refused setMap ends here without a flush. True means both the change and the synchronize
  // succeeded.
  if (!defaults_->setMap(key_, std::move(store))) return false;
  const auto result = defaults_->synchronize();
  if (!result) platform::log::error(kLogTag, "groups not written: ", result.error);
  return result.ok;
}

bool QuadGroupStore::markBuildStarted(platform::UserDefaults& defaults,
                                      std::string_view buildVersion) {
  if (buildVersion.empty() || defaults.string(buildVersion) == "yes") return false;
  defaults.setString(buildVersion, "yes");
  return true;
}

void QuadGroupStore::ensureExists() {
  const auto stored = defaults_->value(key_);
  // A damaged value counts as present and is left alone here; readForWrite deals with it.
  if (stored && !stored->is_null()) return;
  defaults_->setMap(key_, {});
}

std::optional<std::string> QuadGroupStore::addGroup(const Map& group, std::time_t now) {
  Map store = readForWrite();
  // The id is chosen against the same map that is written back, so it cannot replace a group read
  // from the store.
  std::string id = uniqueGroupId(store, now);
  store[id] = group;
  if (!writeAndFlush(std::move(store))) return std::nullopt;
  return id;
}

bool QuadGroupStore::replaceGroup(std::string_view groupID, const Map& group) {
  Map store = readForWrite();
  store[std::string(groupID)] = group;
  return writeAndFlush(std::move(store));
}

bool QuadGroupStore::removeGroup(std::string_view groupID) {
  Map store = readForWrite();
  // An unknown id returns before the write, so nothing is flushed.
  if (store.erase(std::string(groupID)) == 0) return false;
  return writeAndFlush(std::move(store));
}

QuadGroupStore::CameraRemovalResult QuadGroupStore::removeCamera(std::string_view groupID,
                                                                 std::string_view cameraID) {
  CameraRemovalResult result;
  // Reads without readForWrite, so when no map is found the result stays GroupMissing and nothing
  // is moved aside or written.
  const auto current = defaults_->map(key_);
  if (!current) return result;
  const auto found = current->find(std::string(groupID));
  if (found == current->end() || !found->second.is_object()) return result;

  Map group = found->second.get<Map>();
  std::size_t cameraCount = 0;
  bool present = false;
  for (const auto& [key, value] : group) {
    // The name is not a camera. Counting it would make a named group with one camera look like
    // two, and removing that camera would leave an empty group behind.
    if (key.size() == 3) continue;
    ++cameraCount;
    if (key == cameraID) {
      present = true;
      result.freedSlot = slotValue(value);
    }
  }
  if (!present) {
    result.outcome = CameraRemoval::CameraMissing;
    return result;
  }
  // A copy is changed, so found, which points into current, stays valid for the erase and the
  // assignment below.
  Map store = *current;
  if (cameraCount == 1) {
    store.erase(found->first);
    result.outcome = CameraRemoval::GroupRemoved;
  } else {
    group.erase(std::string(cameraID));
    store[found->first] = std::move(group);
    result.outcome = CameraRemoval::CameraRemoved;
  }
  // freedSlot keeps the camera's slot even when the outcome becomes WriteFailed.
  if (!writeAndFlush(std::move(store))) result.outcome = CameraRemoval::WriteFailed;
  return result;
}

}  // namespace camclient::home
