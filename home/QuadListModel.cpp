/*
 * Serves the groups as a flat Qt list model. The selected mark lives in the shared group objects
 * themselves, so setSelectedRow changes those and tells the views, and data reads the mark back.
 */
#include "home/QuadListModel.h"

namespace camclient::home {

void QuadListModel::setGroups(std::vector<QuadTableModelRef> groups) {
  beginResetModel();
  groups_ = std::move(groups);
  // Null groups are dropped here because setSelectedRow dereferences each entry unchecked.
  std::erase(groups_, nullptr);
  endResetModel();
}

void QuadListModel::setSelectedRow(int selected) {
  for (std::size_t row = 0; row < groups_.size(); ++row) {
    const bool on = int(row) == selected;
    // Moving the mark from row 1 to row 3 signals just those two rows; -1 matches no row and
    // clears the mark.
    if (groups_[row]->isSelected() == on) continue;
    groups_[row]->setIsSelected(on);
    emit dataChanged(index(int(row)), index(int(row)));
  }
}

QuadTableModelRef QuadListModel::groupAt(int row) const {
  if (row < 0 || std::size_t(row) >= groups_.size()) return nullptr;
  return groups_[std::size_t(row)];
}

int QuadListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(groups_.size());
}

QVariant QuadListModel::data(const QModelIndex& index, int role) const {
  const auto group = groupAt(index.row());
  if (!group || index.parent().isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(group->groupName());
    case GroupRole:
      return QVariant::fromValue(group);
    case IsSelectedRole:
      return group->isSelected();
    case GroupIdRole:
      return QString::fromStdString(group->timeStamp());
    default:
      return {};
  }
}

}  // namespace camclient::home
