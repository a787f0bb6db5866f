#include "home/GroupListPanel.h"

#include <QResizeEvent>
#include <algorithm>

#include "app/WidgetBackground.h"
#include "home/CreatGroupCell.h"
#include "home/HomeRowCell.h"
#include "home/QuadListModel.h"
#include "home/QuadListView.h"

namespace camclient::home {
namespace {

QuadTableModelRef tableModelOf(const QuadGroupRow& row) {
  auto model = std::make_shared<QuadTableModel>();
  model->setTimeStamp(row.timeStamp);
  model->setGroupName(row.groupName);
  std::vector<singleCameraModel> cameras;
  for (const auto& camera : row.cameraList) cameras.emplace_back(camera.cameraID, camera.slot);
  model->setCameraList(std::move(cameras));
  model->setIsSelected(row.isSelected);
  return model;
}

}  // namespace

GroupListPanel::GroupListPanel(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("groupListPanel"));
  app::setBackgroundColor(this, QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  model_ = new QuadListModel(this);
  quadList_ = new QuadListView(this);
  quadList_->setModel(model_);
  quadList_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  quadList_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  quadList_->setFocusPolicy(Qt::NoFocus);
  app::setBackgroundColor(quadList_->viewport(), QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  connect(quadList_, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (rowClicked_) rowClicked_(index.row());
  });
  creatGroupCell_ = new CreatGroupCell(this);
  creatGroupCell_->setObjectName(QStringLiteral("creatGroupCell"));
  creatGroupCell_->setTapAction([this] {
    if (rowClicked_) rowClicked_(static_cast<int>(groups_.rows().size()));
  });
  placeParts();
}

void GroupListPanel::setCellDelegate(QuadTableCellDelegate* host) {
  quadList_->setCellDelegate(host);
}

void GroupListPanel::loadLocalQuadFile() {
  if (auto store = QuadGroupStore::forSignedInUser()) {
    groups_.loadLocalQuadFile(*store);
  } else {
    groups_ = QuadGroupList();
  }
  showRows();
}

QuadGroupList::ChangeSteps GroupListPanel::groupsChanged(const std::string& object,
                                                         bool groupViewShown) {
  QuadGroupList::ChangeSteps steps;
  if (auto store = QuadGroupStore::forSignedInUser()) {
    steps = groups_.groupsChanged(*store, object, groupViewShown);
  } else {
    groups_ = QuadGroupList();
  }
  showRows();
  return steps;
}

bool GroupListPanel::deleteGroup(const std::string& groupID) {
  auto store = QuadGroupStore::forSignedInUser();
  if (!store) return false;
  const bool wasShown = groups_.deleteGroup(*store, groupID);
  showRows();
  return wasShown;
}

void GroupListPanel::updateSelectionState(int row) {
  groups_.selectRow(row);
  model_->setSelectedRow(groups_.currentQuadSelIndex());
}

void GroupListPanel::showRows() {
  std::vector<QuadTableModelRef> models;
  for (const auto& row : groups_.rows()) models.push_back(tableModelOf(row));
  model_->setGroups(std::move(models));
  placeParts();
}

void GroupListPanel::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeParts();
}

void GroupListPanel::placeParts() {
  // The create row follows the last group; when the groups fill the column
  // the list scrolls and the create row stays at the column's foot.
  const int rowsHeight = static_cast<int>(groups_.rows().size()) * HomeRowCell::kRowSize.height();
  const int listHeight =
      std::clamp(rowsHeight, 0, std::max(0, height() - CreatGroupCell::kRowHeight));
  quadList_->setGeometry(0, 0, width(), listHeight);
  creatGroupCell_->setGeometry(0, listHeight, width(), CreatGroupCell::kRowHeight);
}

}  // namespace camclient::home
