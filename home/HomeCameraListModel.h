// The rows of the main window's camera list: one per camera of the account,
// in the registry's order, with the camera's name and whether it is the
// selected one. The selection is kept by camera id, so that a refresh that
// adds, removes or reorders cameras finds the selected camera's row again
// (or none when the camera is gone). Main thread.
#pragma once

#include <QAbstractListModel>

#include <optional>
#include <string>
#include <vector>

namespace camclient::home {

struct HomeCameraRow {
  std::string cameraID;
  QString cameraName;
  bool isSelected = false;
};

class HomeCameraListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  enum Role { CameraIdRole = Qt::UserRole + 1, SelectedRole };

  using QAbstractListModel::QAbstractListModel;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

  // Replaces every row; the selected camera keeps its mark when it is still there.
  void setRows(std::vector<HomeCameraRow> rows);
  const std::vector<HomeCameraRow>& rows() const { return rows_; }
  // The first row of the camera, or -1.
  int rowOfCamera(const std::string& cameraId) const;
  // Marks the camera selected (none with an empty id) and tells the views.
  void setSelectedCamera(const std::string& cameraId);
  const std::string& selectedCamera() const { return selected_; }
  // The row of the selected camera in the current rows, or -1.
  int selectedRow() const { return rowOfCamera(selected_); }
  // Tells the views that a row changed (status, cover).
  void reloadRow(int row);

 private:
  std::vector<HomeCameraRow> rows_;
  std::string selected_;
};

// "0 device" for no list; otherwise the count and the "home_devices" text.
QString deviceCountValue(const std::optional<std::size_t>& count);
// "0 Group" for no list; otherwise the count with "quadScreen_groups" when
// there are several, "quadScreen_group" for one or none.
QString groupCountValue(const std::optional<std::size_t>& count);

}  // namespace camclient::home
