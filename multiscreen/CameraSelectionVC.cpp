/*
 * Builds the group editor's widgets in code and keeps their state in cameraList_, where each entry
 * holds a camera id, a selected flag and a slot, with 0 meaning no slot. A click on a grid item
 * changes its entry through didselected(), and the count label and that item are then redrawn from
 * the list. A stored group is applied later from the main queue, so its id is known before its
 * name and marks appear. Saving reads the list back, posts the group's id and ends in
 * closeAction(), which empties the editor for its next use.
 */
#include "multiscreen/CameraSelectionVC.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <algorithm>
#include <chrono>
#include <cmath>

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/TextLabel.h"
#include "app/WidgetBackground.h"
#include "home/QuadGroupStore.h"
#include "home/QuadNotifications.h"
#include "model/registry/CamerasManager.h"
#include "platform/dispatch.h"
#include "platform/notification_center.h"

namespace camclient::multiscreen {
namespace {

using app::NSColorHex;
using home::QuadGroupStore;

constexpr int kTopBarHeight = 40;
constexpr int kBottomBarHeight = 50;
constexpr int kColumns = 2;
// A second request within this time replaces the first one, see scheduleLoad().
constexpr std::chrono::milliseconds kLoadDelay{100};

QLabel* makeBarLabel(QWidget* parent, const char* objectName, bool bold) {
  auto* label =
      app::makeTextLabel(parent, 16, NSColorHex::colorWithRGB(0x223239), Qt::AlignCenter, bold);
  label->setObjectName(QLatin1String(objectName));
  return label;
}

}  // namespace

// The order of the steps matters: makeTopAndBottom() reads the name field's geometry for the
// underline, and loadCameraInfos() and updateCountLabel() write to labels that makeTopAndBottom()
// creates. The load scheduled at the end does nothing unless a group id has been set by the time
// it runs.
CameraSelectionVC::CameraSelectionVC(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("CameraSelectionVC"));
  app::initAppResources();
  setFixedSize(kPanelSize);
  app::setBackgroundColor(this, Qt::white);

  groupName_ = new QLineEdit(this);
  groupName_->setObjectName(QStringLiteral("groupName"));
  groupName_->setFrame(false);
  groupName_->setPlaceholderText(app::localizedString("quadScreen_creatGroupName"));
  groupName_->setGeometry(20, kTopBarHeight + 12, kPanelSize.width() - 40, 24);

  collectionView_ = new QScrollArea(this);
  collectionView_->setObjectName(QStringLiteral("collectionView"));
  collectionView_->setFrameShape(QFrame::NoFrame);
  collectionView_->setWidgetResizable(true);
  collectionView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  collectionView_->setStyleSheet(QStringLiteral("background: transparent;"));
  // QRect::bottom() is top + height − 1, so the field at y 52 with height 24 gives 75, and the
  // grid starts at 87. It is then 390 − 50 − 87 = 253 high and ends where the bottom bar begins.
  const int gridTop = groupName_->geometry().bottom() + 12;
  collectionView_->setGeometry(10, gridTop, kPanelSize.width() - 20,
                               kPanelSize.height() - kBottomBarHeight - gridTop);
  gridView_ = new QWidget;
  gridView_->setObjectName(QStringLiteral("collectionGrid"));
  auto* grid = new QGridLayout(gridView_);
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setSpacing(6);
  grid->setAlignment(Qt::AlignTop | Qt::AlignHCenter);
  // The scroll area takes ownership of gridView_ here, which is why the grid was made without a
  // parent.
  collectionView_->setWidget(gridView_);

  makeTopAndBottom();
  loadCameraInfos();
  updateCountLabel();
  scheduleLoad();
}

void CameraSelectionVC::scheduleLoad() {
  // Only the latest request loads: an earlier one still waiting would apply
  // the group again over what the user has clicked since.
  const std::uint64_t generation = ++loadGeneration_;
  // The callback is wrapped by guard_ because the panel may be destroyed before the delay is over.
  platform::mainQueue().asyncAfter(kLoadDelay, guard_.wrap([this, generation] {
    if (generation == loadGeneration_) loadLocaFile();
  }));
}

void CameraSelectionVC::makeTopAndBottom() {
  topView_ = new QWidget(this);
  topView_->setObjectName(QStringLiteral("topView"));
  topView_->setGeometry(0, 0, kPanelSize.width(), kTopBarHeight);
  app::setBackgroundColor(topView_, NSColorHex::colorWithRGB(0xF8F8F8));
  auto* shadow = new QGraphicsDropShadowEffect(topView_);
  shadow->setColor(NSColorHex::colorWithRGB_alpha(app::HouseColor::kDarkText, 0.3));
  shadow->setBlurRadius(3);
  shadow->setOffset(0, 4);
  topView_->setGraphicsEffect(shadow);

  closeBtn_ = new app::KRButton(topView_);
  closeBtn_->setObjectName(QStringLiteral("closeButton"));
  closeBtn_->setNormalImage(app::appImage(QStringLiteral("close window_")));
  closeBtn_->setHasBorder(false);
  closeBtn_->setCanSelected(false);
  closeBtn_->updateButtonApperaceWithState(0);
  closeBtn_->setGeometry(8, 10, 12, 12);
  connect(closeBtn_, &QAbstractButton::clicked, this, [this] { closeAction(); });

  titleLabel_ = makeBarLabel(topView_, "titleLabel", false);
  titleLabel_->setGeometry(100, (kTopBarHeight - 20) / 2, kPanelSize.width() - 200, 20);
  titleLabel_->setText(app::localizedString("quadScreen_creatGroup"));

  countLabel_ = makeBarLabel(topView_, "countLabel", true);
  countLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  // The label's right edge lies 10 from the panel's edge: 450 − 10 − 60 = 380, plus its width of
  // 60, is 440.
  countLabel_->setGeometry(kPanelSize.width() - 10 - 60, (kTopBarHeight - 20) / 2, 60, 20);
  countLabel_->setText(QStringLiteral("0/4"));

  bottomView_ = new QWidget(this);
  bottomView_->setObjectName(QStringLiteral("bottomView"));
  bottomView_->setGeometry(0, kPanelSize.height() - kBottomBarHeight, kPanelSize.width(),
                           kBottomBarHeight);
  app::setBackgroundColor(bottomView_, Qt::white);

  // The name field's underline, 5 wider than the field on each side.
  auto* underline = new QWidget(this);
  underline->setObjectName(QStringLiteral("groupNameUnderline"));
  const QRect field = groupName_->geometry();
  underline->setGeometry(field.left() - 5, field.bottom() + 1, field.width() + 10, 1);
  app::setBackgroundColor(underline, NSColorHex::colorWithRGB(0xACBEC6));

  doneBtn_ = new app::KRButton(bottomView_);
  doneBtn_->setObjectName(QStringLiteral("doneButton"));
  doneBtn_->setCorRadis(2);
  doneBtn_->setBgColor(NSColorHex::mainColor());
  doneBtn_->setTitleColor(Qt::white);
  doneBtn_->setTitleFontSize(13);
  doneBtn_->setTitle(app::localizedString("common_complete"));
  doneBtn_->updateButtonApperaceWithState(0);
  doneBtn_->setGeometry(kPanelSize.width() - 16 - 160, (kBottomBarHeight - 28) / 2, 160, 28);
  connect(doneBtn_, &QAbstractButton::clicked, this, [this] { doneAction(); });
  // Widgets made later stack above earlier siblings, so the bar is raised to let its shadow fall
  // over what lies below it.
  topView_->raise();
}

// Refreshes only the cameras and the count. The name and the group id are left alone, since
// closeAction() has already cleared them.
void CameraSelectionVC::prepareForOpening() {
  loadCameraInfos();
  updateCountLabel();
}

// Drops every mark and slot, so a stored group has to be applied after this call and not before
// it. The title also returns to the one for a new group; loadLocaFile() changes it again when a
// group is edited.
void CameraSelectionVC::loadCameraInfos() {
  titleLabel_->setText(app::localizedString("quadScreen_creatGroup"));
  cameraList_.clear();
  auto& registry = model::CamerasManager::sharedInstance();
  for (const auto& id : registry.devicesArray()) {
    // Only a shared camera whose share is no longer valid is skipped; one with a null conDevice()
    // stays in the list.
    const auto conDevice = registry.cameraInfomation(id)->conDevice();
    // A camera whose share to this account was withdrawn is not offered.
    if (conDevice && conDevice->isShareDevice() && !conDevice->isShareVaild()) continue;
    cameraList_.push_back({false, 0, id});
  }
  reloadData();
}

// The id counts at once, so a save before the delayed load already replaces this group instead of
// adding one.
void CameraSelectionVC::loadLocalGroupWithGroupID(const std::string& groupID) {
  groupID_ = groupID;
  scheduleLoad();
}

// Only adds marks and never removes any, so it relies on the unselected list that
// loadCameraInfos() leaves. Without a store, or when the id is not found, the name and the marks
// stay as they are.
void CameraSelectionVC::loadLocaFile() {
  if (groupID_.empty()) return;
  titleLabel_->setText(app::localizedString("quadScreen_manageGroup"));
  auto store = QuadGroupStore::forSignedInUser();
  const auto group = store ? store->group(groupID_) : std::nullopt;
  if (group) {
    if (auto name = QuadGroupStore::nameOf(*group))
      groupName_->setText(QString::fromStdString(*name));
    // Stored cameras the account no longer offers are left out (and leave
    // the group at the next save).
    for (const auto& camera : QuadGroupStore::camerasOf(*group))
      for (auto& model : cameraList_)
        if (model.cameraID == camera.cameraID) {
          model.isSelected = true;
          model.playIndex = camera.slot;
        }
  }
  reloadData();
  updateCountLabel();
}

// Toggles one camera. Unselecting sets its slot to 0, which frees that slot for the next pick; the
// other cameras keep theirs. A fifth pick is ignored.
void CameraSelectionVC::didselected(std::size_t position) {
  if (position >= cameraList_.size()) return;
  selectionModel& model = cameraList_[position];
  if (model.isSelected) {
    model.isSelected = false;
    model.playIndex = 0;
  } else {
    if (currentSelCameras() >= 4) return;
    model.isSelected = true;
    // The entry is already marked here but its slot is still 0, so getUsableindex() does not count
    // it as taken.
    model.playIndex = getUsableindex();
  }
  updateCountLabel();
  reloadItem(position);
}

std::int64_t CameraSelectionVC::currentSelCameras() const {
  return std::count_if(cameraList_.begin(), cameraList_.end(),
                       [](const auto& m) { return m.isSelected; });
}

bool CameraSelectionVC::haveSelected() const { return currentSelCameras() > 0; }

// Returns the lowest slot that no entry holds, or 0 if all four are taken. With slots 1 and 3 in
// use, the free list shrinks to 2 and 4, and the result is 2.
std::int64_t CameraSelectionVC::getUsableindex() const {
  std::vector<std::int64_t> free{1, 2, 3, 4};
  for (const auto& model : cameraList_)
    if (model.playIndex > 0) std::erase(free, model.playIndex);
  return free.empty() ? 0 : free.front();
}

void CameraSelectionVC::updateCountLabel() {
  countLabel_->setText(QStringLiteral("%1/4").arg(currentSelCameras()));
}

// The key is translated before posting, so observers receive text that is ready to show.
void CameraSelectionVC::postHudMessage(const char* key) {
  platform::NotificationCenter::defaultCenter().post(home::kShowHudMsgNotificationName,
                                                     app::localizedString(key).toStdString());
}

// Checks the name first, then the cameras, and reports only the first problem. The panel stays
// open with its input until both tests pass.
void CameraSelectionVC::doneAction() {
  // Only blanks are taken out for the test; the name is stored as typed.
  if (groupName_->text().remove(QLatin1Char(' ')).isEmpty()) {
    postHudMessage("quadScreen_tip_name");
    return;
  }
  if (!haveSelected()) {
    postHudMessage("quadScreen_tip_cameras");
    return;
  }
  saveToLocal();
}

// Each early return leaves the panel open with the user's input intact; it closes only after the
// store has accepted the group.
void CameraSelectionVC::saveToLocal() {
  auto store = QuadGroupStore::forSignedInUser();
  if (!store) return;
  std::vector<home::QuadGroupCamera> cameras;
  // The cameras go out in list order, not slot order; each one carries its own slot.
  for (const auto& model : cameraList_)
    if (model.isSelected) cameras.push_back({model.cameraID, model.playIndex});
  const auto group = QuadGroupStore::makeGroup(cameras, groupName_->text().toStdString());
  if (!groupID_.empty()) {
    if (!store->replaceGroup(groupID_, group)) return;
  } else {
    // A new id that no group has, even for a second group made in the same second.
    auto id = store->addGroup(group, currentTimeStamp());
    if (!id) return;
    groupID_ = *id;
  }
  // Must come before closeAction(), which clears groupID_.
  platform::NotificationCenter::defaultCenter().post(home::kShouldUpdateQuadTable, groupID_);
  closeAction();
}

// Rounds to the nearest second instead of cutting off: 1000.6 becomes 1001.
std::time_t CameraSelectionVC::currentTimeStamp() {
  const auto now =
      std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
  return static_cast<std::time_t>(std::llround(now));
}

// Serves both the close button and a successful save. The fields are reset before close_ runs, so
// the host's callback finds an editor that is already empty.
void CameraSelectionVC::closeAction() {
  ++loadGeneration_;  // a load still waiting would fill the closed editor
  groupName_->clear();
  groupID_.clear();
  loadCameraInfos();
  updateCountLabel();
  if (close_) close_();
}

SelectionItem* CameraSelectionVC::itemAt(std::size_t position) const {
  return position < items_.size() ? items_[position] : nullptr;
}

void CameraSelectionVC::reloadData() {
  auto* grid = static_cast<QGridLayout*>(gridView_->layout());
  // Items are reused; extra ones go, missing ones are made.
  while (items_.size() > cameraList_.size()) {
    delete items_.back();
    items_.pop_back();
  }
  while (items_.size() < cameraList_.size()) {
    const std::size_t position = items_.size();
    auto* item = new SelectionItem(gridView_);
    item->setObjectName(QStringLiteral("SelectionItem_%1").arg(position));
    // The handler is bound to the position, not to a camera, so a reused item stays correct when
    // the list behind it changes.
    item->setSelection([this, position](const std::any&) { didselected(position); });
    // Fills the grid row by row: with two columns, position 4 goes to row 2, column 0.
    grid->addWidget(item, static_cast<int>(position / kColumns),
                    static_cast<int>(position % kColumns));
    items_.push_back(item);
  }
  for (std::size_t position = 0; position < items_.size(); ++position) reloadItem(position);
}

// Both bounds are tested because items_ and cameraList_ differ in length until reloadData() has
// evened them out.
void CameraSelectionVC::reloadItem(std::size_t position) {
  if (position < items_.size() && position < cameraList_.size())
    items_[position]->setModel(cameraList_[position]);
}

}  // namespace camclient::multiscreen
