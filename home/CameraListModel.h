// The rows of the camera list: one CameraViewModel per device of the
// registry's device list, in its order, with the selected camera marked and
// each camera's status derived again when its connection state changes.
//
// Main thread. The connection manager's "kShouldUpdateOnlineStatusKey"
// arrives on its own threads; the model moves it to the main queue and
// updates that camera's row only.
#pragma once

#include <QAbstractListModel>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "home/CameraViewModel.h"
#include "platform/notification_center.h"

namespace camclient::home {

class CameraListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { ViewModelRole = Qt::UserRole + 1, IsSelectedRole, StatusRole, CameraIdRole };

  // `statusOf` gives a camera's connection status; by default the
  // connection manager's.
  explicit CameraListModel(QObject* parent = nullptr);
  CameraListModel(ConnectionStatusOf statusOf, QObject* parent);
  ~CameraListModel() override;

  // New row models for the registry's device list (the selection is kept
  // when the selected camera is still listed).
  void loadCameras();
  // Marks the camera's row selected (none: no row), reloading the rows
  // whose look changes.
  void setSelectedCameraId(const std::optional<std::string>& cameraId);
  std::optional<std::string> selectedCameraId() const;
  // Derives the camera's status again and reloads its row.
  void updateCameraStatus(const std::string& cameraId);

  CameraViewModelRef modelAt(int row) const;
  std::optional<int> rowOfCamera(const std::string& cameraId) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  void observeConnectionChanges();

  ConnectionStatusOf statusOf_;
  std::vector<CameraViewModelRef> rows_;
  std::optional<std::string> selected_;
  platform::ObserverToken statusToken_;
  // Main-queue tasks hold this weakly, so none runs after the model is gone.
  std::shared_ptr<CameraListModel*> self_;
};

}  // namespace camclient::home

Q_DECLARE_METATYPE(camclient::home::CameraViewModelRef)
