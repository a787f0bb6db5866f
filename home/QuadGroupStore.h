// The user's multi-screen groups, kept per account in the settings under
// "quadScreenLocalKey<account>": an object from group id to group object. A
// group object maps each camera id to its slot ("1" to "4") and holds the
// group's name under the one key three characters long ("KRC").
//
// Every writer reads the whole value, changes one group of a copy and writes
// the whole value back, so entries it cannot read are carried over untouched.
// A value that is not an object at all is moved aside to a key of its own
// before a new store is written over it: nothing stored is ever thrown away.
// Main thread only.
#pragma once

#include <cstdint>
#include <ctime>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform {
class UserDefaults;
}

namespace camclient::home {

// One camera of a group with its slot (1 to 4; 0 when the stored slot is not
// a number).
struct QuadGroupCamera {
  std::string cameraID;
  std::int64_t slot = 0;
  bool operator==(const QuadGroupCamera&) const = default;
};

class QuadGroupStore {
 public:
  using Map = nlohmann::json::object_t;

  static constexpr std::string_view kNameKey = "KRC";
  static constexpr std::string_view kKeyPrefix = "quadScreenLocalKey";

  // The settings key of the account's groups.
  static std::string storeKey(std::string_view username);

  // The store of the signed-in account in the application's settings; none
  // while nobody is signed in.
  static std::optional<QuadGroupStore> forSignedInUser();

  QuadGroupStore(platform::UserDefaults& defaults, std::string username);

  const std::string& username() const { return username_; }

  // Group id -> group object; groups whose value is not an object are left
  // out. An absent or damaged value reads as no groups.
  Map groups() const;
  // The ids of groups() in text order, which is creation order.
  std::vector<std::string> groupIds() const;
  std::optional<Map> group(std::string_view groupID) const;

  // The value of the first key exactly three characters long, when it is text.
  static std::optional<std::string> nameOf(const Map& group);
  // Every other key, in the object's order, with its slot.
  static std::vector<QuadGroupCamera> camerasOf(const Map& group);
  // A group object of the cameras (slot written as text) and the name.
  static Map makeGroup(const std::vector<QuadGroupCamera>& cameras, std::string_view name);

  // An id for a group made at `now` that no group of `store` has: the
  // creation second as ten digits while free, otherwise that second with a
  // suffix ("-001", "-002", ...) above every suffix taken, so ids still sort
  // in creation order.
  static std::string uniqueGroupId(const Map& store, std::time_t now);

  // Writes an empty store when the key holds nothing (not flushed).
  void ensureExists();
  // Adds a group under a new id (uniqueGroupId) and flushes; gives the id,
  // none when the settings could not be written.
  std::optional<std::string> addGroup(const Map& group, std::time_t now);
  // Replaces the group under its id (adding it when absent) and flushes.
  bool replaceGroup(std::string_view groupID, const Map& group);
  // Removes the group and flushes; false when it was not there or the write failed.
  bool removeGroup(std::string_view groupID);

  enum class CameraRemoval {
    GroupMissing,   // no such group: nothing written
    CameraMissing,  // the group has no such camera: nothing written
    CameraRemoved,  // the camera's entry is gone, the group stays
    GroupRemoved,   // it was the group's last camera: the group is gone
    WriteFailed,
  };
  struct CameraRemovalResult {
    CameraRemoval outcome = CameraRemoval::GroupMissing;
    std::int64_t freedSlot = 0;  // the slot the camera held
  };
  CameraRemovalResult removeCamera(std::string_view groupID, std::string_view cameraID);

  // The first start of an application build: the key named after the build
  // version is set to "yes" when it does not hold it yet (true then). The
  // account's groups are the user's data and are never reset on an upgrade.
  static bool markBuildStarted(platform::UserDefaults& defaults, std::string_view buildVersion);

  // Where a damaged value was moved to (for the log and for tests); empty
  // when nothing was moved by this store.
  const std::string& movedAsideTo() const { return movedAsideTo_; }

 private:
  // The whole stored object; a damaged value is moved aside first.
  Map readForWrite();
  bool writeAndFlush(Map store);

  platform::UserDefaults* defaults_;
  std::string username_;
  std::string key_;
  std::string movedAsideTo_;
};

}  // namespace camclient::home
