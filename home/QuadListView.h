// The group list of the main window: rows of QuadTableCell over a
// QuadListModel; a row's delete button reaches the cells' host.
#pragma once

#include "home/CellListView.h"
#include "home/QuadListModel.h"
#include "home/QuadTableCell.h"

namespace camclient::home {

class QuadListView
    : public HostedCellListView<QuadTableCell, QuadTableCellDelegate, QuadTableModelRef,
                                QuadListModel::GroupRole, QuadListModel::IsSelectedRole> {
 public:
  explicit QuadListView(QWidget* parent = nullptr) : HostedCellListView("quadList", parent) {}
};

}  // namespace camclient::home
