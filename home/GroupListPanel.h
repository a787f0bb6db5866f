// The centre column's content while the main window shows its groups: one
// row per group of the signed-in account (in creation order, the shown group
// marked) and, right after the last row, the "create group" row. The panel
// keeps the selected group by id, so deleting a group listed before it
// leaves the same group selected; what a selection or a tap does is the
// owner's (the main window's).
#pragma once

#include <QWidget>
#include <functional>

#include "home/QuadGroupList.h"
#include "home/QuadTableCell.h"

namespace camclient::home {

class CreatGroupCell;
class QuadListModel;
class QuadListView;

class GroupListPanel : public QWidget {
  Q_OBJECT

 public:
  explicit GroupListPanel(QWidget* parent = nullptr);

  // The rows' delete buttons report to `host` (not owned).
  void setCellDelegate(QuadTableCellDelegate* host);
  // A row clicked: its index (the create row's is the number of groups).
  void setRowClicked(std::function<void(int)> block) { rowClicked_ = std::move(block); }

  // Rebuilds the rows from the signed-in account's store (none signed in:
  // no groups); the selected group stays selected while it is stored.
  void loadLocalQuadFile();
  // The store changed: reloaded, with what the owner does next.
  QuadGroupList::ChangeSteps groupsChanged(const std::string& object, bool groupViewShown);
  // Deletes the group from the store and the rows; true when it was the shown one.
  bool deleteGroup(const std::string& groupID);

  const std::vector<QuadGroupRow>& rows() const { return groups_.rows(); }
  int currentQuadSelIndex() const { return groups_.currentQuadSelIndex(); }
  // Marks the row's group selected (out of range: none).
  void updateSelectionState(int row);
  void clearSelection() { updateSelectionState(-1); }

  QuadListView* quadList() const { return quadList_; }
  CreatGroupCell* creatGroupCell() const { return creatGroupCell_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The list model from the rows, and the create row placed under them.
  void showRows();
  void placeParts();

  QuadGroupList groups_;
  QuadListModel* model_ = nullptr;
  QuadListView* quadList_ = nullptr;
  CreatGroupCell* creatGroupCell_ = nullptr;
  std::function<void(int)> rowClicked_;
};

}  // namespace camclient::home
