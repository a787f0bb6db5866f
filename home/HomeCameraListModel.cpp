#include "home/HomeCameraListModel.h"

#include "app/LocalizedStrings.h"

namespace camclient::home {

int HomeCameraListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant HomeCameraListModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
  const HomeCameraRow& row = rows_[static_cast<std::size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return row.cameraName;
    case CameraIdRole:
      return QString::fromStdString(row.cameraID);
    case SelectedRole:
      return row.isSelected;
    default:
      return {};
  }
}

void HomeCameraListModel::setRows(std::vector<HomeCameraRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  for (auto& row : rows_) row.isSelected = !selected_.empty() && row.cameraID == selected_;
  endResetModel();
}

int HomeCameraListModel::rowOfCamera(const std::string& cameraId) const {
  if (cameraId.empty()) return -1;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].cameraID == cameraId) return static_cast<int>(i);
  }
  return -1;
}

void HomeCameraListModel::setSelectedCamera(const std::string& cameraId) {
  const int before = selectedRow();
  selected_ = cameraId;
  for (auto& row : rows_) row.isSelected = !selected_.empty() && row.cameraID == selected_;
  reloadRow(before);
  reloadRow(selectedRow());
}

void HomeCameraListModel::reloadRow(int row) {
  if (row < 0 || row >= rowCount()) return;
  const QModelIndex changed = index(row);
  emit dataChanged(changed, changed);
}

QString deviceCountValue(const std::optional<std::size_t>& count) {
  if (!count) return QStringLiteral("0 device");
  return QStringLiteral("%1 %2").arg(*count).arg(app::localizedString("home_devices"));
}

QString groupCountValue(const std::optional<std::size_t>& count) {
  if (!count) return QStringLiteral("0 Group");
  return QStringLiteral("%1 %2").arg(*count).arg(
      app::localizedString(*count > 1 ? "quadScreen_groups" : "quadScreen_group"));
}

}  // namespace camclient::home
