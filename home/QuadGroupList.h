// The rows of the main window's group list, read from the signed-in
// account's group store in creation order, and the selected group. The
// selection is kept by group id, so deleting a group listed before the
// selected one leaves the same group selected at its new row.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "home/QuadGroupStore.h"

namespace camclient::home {

struct QuadGroupRow {
  std::string timeStamp;  // the group id
  std::string groupName;
  std::vector<QuadGroupCamera> cameraList;
  bool isSelected = false;
};

class QuadGroupList {
 public:
  // Rebuilds the rows from the store (an absent store reads as no groups);
  // a selected group that is no longer stored is no longer selected.
  void loadLocalQuadFile(const QuadGroupStore& store);
  const std::vector<QuadGroupRow>& rows() const { return rows_; }

  // The selected row, or -1.
  int currentQuadSelIndex() const;
  const std::optional<std::string>& selectedGroupID() const { return selectedGroupID_; }
  // Selects the group of the row; a row outside the list clears the selection.
  void selectRow(int row);
  void clearSelection();
  std::optional<int> rowOfGroup(const std::string& groupID) const;

  // A group deleted from the list (after the user confirmed): removed from
  // the store and the rows reloaded. True when it was the selected group,
  // which the host stops showing; its selection is gone then.
  bool deleteGroup(QuadGroupStore& store, const std::string& groupID);

  // "shouldUpdateQuadTable" with its object: a group id, or
  // "kquadDeletedNotificationName" when the multi-screen view removed the
  // group it showed. The rows are reloaded; the host then plays the
  // selected group again, or selects the first row 0.1 s later.
  struct ChangeSteps {
    bool playSelectedAgain = false;
    bool selectFirstLater = false;
  };
  ChangeSteps groupsChanged(const QuadGroupStore& store, const std::string& object,
                            bool groupViewShown);

 private:
  void markSelected();

  std::vector<QuadGroupRow> rows_;
  std::optional<std::string> selectedGroupID_;
};

}  // namespace camclient::home
