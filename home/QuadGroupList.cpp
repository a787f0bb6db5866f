/*
 * Keeps the group rows and the selection in step with the store. The selection is held as a group
 * id and turned into a row by searching rows_, while each row's isSelected flag is a copy that
 * markSelected refreshes. Any change of rows or selection therefore has to end in markSelected,
 * directly or through loadLocalQuadFile.
 */
#include "home/QuadGroupList.h"

#include "home/QuadNotifications.h"

namespace camclient::home {

void QuadGroupList::loadLocalQuadFile(const QuadGroupStore& store) {
  rows_.clear();
  const auto groups = store.groups();
  for (const auto& id : store.groupIds()) {
    const auto& group = groups.at(id).get_ref<const nlohmann::json::object_t&>();
    rows_.push_back({id, QuadGroupStore::nameOf(group).value_or(std::string()),
                     QuadGroupStore::camerasOf(group)});
  }
  // This check needs the rebuilt rows, since rowOfGroup searches rows_.
  if (selectedGroupID_ && !rowOfGroup(*selectedGroupID_)) selectedGroupID_.reset();
  markSelected();
}

int QuadGroupList::currentQuadSelIndex() const {
  if (!selectedGroupID_) return -1;
  return rowOfGroup(*selectedGroupID_).value_or(-1);
}

void QuadGroupList::selectRow(int row) {
  if (row < 0 || row >= static_cast<int>(rows_.size()))
    selectedGroupID_.reset();
  else
    selectedGroupID_ = rows_[static_cast<std::size_t>(row)].timeStamp;
  markSelected();
}

void QuadGroupList::clearSelection() {
  selectedGroupID_.reset();
  markSelected();
}

std::optional<int> QuadGroupList::rowOfGroup(const std::string& groupID) const {
  for (std::size_t n = 0; n < rows_.size(); ++n)
    if (rows_[n].timeStamp == groupID) return static_cast<int>(n);
  return std::nullopt;
}

bool QuadGroupList::deleteGroup(QuadGroupStore& store, const std::string& groupID) {
  // Read before the reset and the reload, which both can clear the selection the caller asks
  // about.
  const bool wasSelected = selectedGroupID_ == groupID;
  if (wasSelected) selectedGroupID_.reset();
  store.removeGroup(groupID);
  loadLocalQuadFile(store);
  return wasSelected;
}

QuadGroupList::ChangeSteps QuadGroupList::groupsChanged(const QuadGroupStore& store,
                                                        const std::string& object,
                                                        bool groupViewShown) {
  ChangeSteps steps;
  if (object == kquadDeletedNotificationName)
    selectedGroupID_.reset();
  else
    steps.playSelectedAgain = selectedGroupID_ == object;
  loadLocalQuadFile(store);
  // The reload may have dropped the selected group even when the notification named it, and then
  // there is nothing to play again. The two steps exclude each other: playing again needs a
  // selection, selecting the first row needs none.
  if (!selectedGroupID_) steps.playSelectedAgain = false;
  steps.selectFirstLater = !selectedGroupID_ && !rows_.empty() && groupViewShown;
  return steps;
}

void QuadGroupList::markSelected() {
  for (auto& row : rows_) row.isSelected = selectedGroupID_ && row.timeStamp == *selectedGroupID_;
}

}  // namespace camclient::home
