// A camera group of the multi-screen view as the group list and the 2x2
// view use it: its name, its cameras with their slots and its id, built
// from the group's stored form (camera id -> slot text, plus one name entry
// whose key is three characters long).
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace camclient::home {

// One camera of a group and its slot, 1 to 4 (slot n plays in tile n - 1).
class singleCameraModel {
 public:
  singleCameraModel() = default;
  singleCameraModel(std::string cameraID, std::int64_t viewINndex)
      : cameraID_(std::move(cameraID)), viewINndex_(viewINndex) {}

  const std::string& cameraID() const { return cameraID_; }
  void setCameraID(std::string id) { cameraID_ = std::move(id); }
  std::int64_t viewINndex() const { return viewINndex_; }
  void setViewINndex(std::int64_t slot) { viewINndex_ = slot; }

  static constexpr std::int64_t kFirstSlot = 1;
  static constexpr std::int64_t kLastSlot = 4;

 private:
  std::string cameraID_;
  std::int64_t viewINndex_ = 0;
};

class QuadTableModel {
 public:
  // The stored form of one group.
  using StoredGroup = std::map<std::string, std::string>;

  QuadTableModel() = default;
  // The group `timeStamp` from its stored form: the three-character entry
  // is the name (none: an empty name); every other entry is a camera whose
  // slot is the entry's text as a whole number. Entries whose slot is not a
  // number from 1 to 4 are left out, so a damaged store never puts a camera
  // outside the grid.
  QuadTableModel(std::string timeStamp, const StoredGroup& group);

  bool isSelected() const { return isSelected_; }
  void setIsSelected(bool selected) { isSelected_ = selected; }
  const std::string& groupName() const { return groupName_; }
  void setGroupName(std::string name) { groupName_ = std::move(name); }
  const std::vector<singleCameraModel>& cameraList() const { return cameraList_; }
  void setCameraList(std::vector<singleCameraModel> list) { cameraList_ = std::move(list); }
  const std::string& timeStamp() const { return timeStamp_; }
  void setTimeStamp(std::string id) { timeStamp_ = std::move(id); }

 private:
  bool isSelected_ = false;
  std::string groupName_;
  std::vector<singleCameraModel> cameraList_;
  std::string timeStamp_;
};

using QuadTableModelRef = std::shared_ptr<QuadTableModel>;

}  // namespace camclient::home
