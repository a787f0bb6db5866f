/*
 * Keeps one row object per camera and answers the view's queries from these objects. loadCameras
 * rebuilds them all inside a model reset, while selection and status changes touch single rows and
 * emit dataChanged for them. A connection notification takes a detour: the observer queues a task
 * on the main queue, and the task updates the row if the model still exists.
 */
#include "home/CameraListModel.h"

#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "session/KRConnectionManager.h"

namespace camclient::home {

namespace {

int connectionStatusOfManager(const std::string& cameraId) {
  return session::KRConnectionManager::shareInstance().statusForCamera(cameraId);
}

}  // namespace

CameraListModel::CameraListModel(QObject* parent)
    : CameraListModel(connectionStatusOfManager, parent) {}

CameraListModel::CameraListModel(ConnectionStatusOf statusOf, QObject* parent)
    : QAbstractListModel(parent),
      statusOf_(std::move(statusOf)),
      self_(std::make_shared<CameraListModel*>(this)) {
  observeConnectionChanges();
}

CameraListModel::~CameraListModel() {
  // Returns once no observer call runs on another thread.
  platform::NotificationCenter::defaultCenter().removeObserver(statusToken_);
  // With the observer gone no new task can be queued, and those still waiting now fail to lock and
  // do nothing. Destroying the model on the main thread keeps this from falling in the middle of
  // such a task.
  self_.reset();
}

void CameraListModel::observeConnectionChanges() {
  std::weak_ptr<CameraListModel*> weak = self_;
  statusToken_ = platform::NotificationCenter::defaultCenter().addObserver(
      session::kShouldUpdateOnlineStatusKey, [weak](const platform::Notification& note) {
        const auto* id = std::any_cast<std::string>(&note.object);
        // A notification whose object is not a std::string is ignored.
        if (!id) return;
        // The id is copied because the pointer leads into the notification, which need not live
        // until the task runs.
        platform::mainQueue().async([weak, cameraId = *id] {
          if (const auto self = weak.lock()) (*self)->updateCameraStatus(cameraId);
        });
      });
}

void CameraListModel::loadCameras() {
  beginResetModel();
  rows_.clear();
  for (const auto& id : model::CamerasManager::sharedInstance().devicesArray()) {
    auto row = CameraViewModel::initWithCameraId(id, statusOf_);
    // New rows start unselected, so the mark is put back from selected_. That id is kept even when
    // no row has it, and a later load that lists the camera marks it again.
    row->setIsSelected(selected_ && *selected_ == id);
    rows_.push_back(std::move(row));
  }
  endResetModel();
}

void CameraListModel::setSelectedCameraId(const std::optional<std::string>& cameraId) {
  selected_ = cameraId;
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    const bool selected = cameraId && rows_[row]->cameraID() == *cameraId;
    // Moving the selection from row 1 to row 4 thus emits two signals, not one per row.
    if (rows_[row]->isSelected() == selected) continue;
    rows_[row]->setIsSelected(selected);
    const QModelIndex changed = index(int(row));
    emit dataChanged(changed, changed);
  }
}

std::optional<std::string> CameraListModel::selectedCameraId() const { return selected_; }

void CameraListModel::updateCameraStatus(const std::string& cameraId) {
  const auto row = rowOfCamera(cameraId);
  if (!row) return;
  rows_[std::size_t(*row)]->updateCameraStatus();
  const QModelIndex changed = index(*row);
  emit dataChanged(changed, changed);
}

CameraViewModelRef CameraListModel::modelAt(int row) const {
  // The negative test comes before the cast, which would turn the -1 of an invalid index into a
  // huge number.
  if (row < 0 || std::size_t(row) >= rows_.size()) return nullptr;
  return rows_[std::size_t(row)];
}

std::optional<int> CameraListModel::rowOfCamera(const std::string& cameraId) const {
  for (std::size_t row = 0; row < rows_.size(); ++row) {
    if (rows_[row]->cameraID() == cameraId) return int(row);
  }
  return std::nullopt;
}

int CameraListModel::rowCount(const QModelIndex& parent) const {
  // The list is flat: a valid parent is a row, and rows have no children.
  return parent.isValid() ? 0 : int(rows_.size());
}

QVariant CameraListModel::data(const QModelIndex& index, int role) const {
  const auto row = modelAt(index.row());
  if (!row || index.parent().isValid()) return {};
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(row->cameraName());
    case ViewModelRole:
      return QVariant::fromValue(row);
    case IsSelectedRole:
      return row->isSelected();
    case StatusRole:
      return QVariant::fromValue<qulonglong>(row->status());
    case CameraIdRole:
      return QString::fromStdString(row->cameraID());
    default:
      return {};
  }
}

}  // namespace camclient::home
