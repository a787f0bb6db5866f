/*
 * Shows a camera group in four fixed tiles and turns store results and user actions into tile
 * changes and notifications. Playing a group queues one start per camera and clears the unused
 * tiles; playGeneration_ ties each queued start to the play that asked for it. The group editor is
 * made on first use and then kept hidden between uses, with isShowSelection_ recording whether it
 * is open. Removing a camera goes from the tile through a confirmation sheet to the store, and the
 * outcome decides whether one tile, the whole grid or nothing is reset.
 */
#include "multiscreen/MultiScreenVC.h"

#include <QGraphicsDropShadowEffect>
#include <QMessageBox>
#include <QPushButton>
#include <QResizeEvent>
#include <chrono>

#include "app/AppResources.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/TextLabel.h"
#include "app/WidgetBackground.h"
#include "home/QuadNotifications.h"
#include "multiscreen/ImageButton.h"
#include "platform/dispatch.h"
#include "platform/log.h"
#include "platform/notification_center.h"

namespace camclient::multiscreen {
namespace {

using app::NSColorHex;
using home::QuadGroupStore;

constexpr std::chrono::milliseconds kStartDelay{10};
constexpr std::uint32_t kDividerColour = 0x888B8C;

void post(const char* name, const std::string& object) {
  platform::NotificationCenter::defaultCenter().post(name, object);
}

}  // namespace

MultiScreenVC::MultiScreenVC(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("MultiScreenVC"));
  app::initAppResources();
  configView();
  initQuadScreenLocalFile();
}

// Only hands over a maker function; no view exists until that function is called.
void MultiScreenVC::registerWithMainWindow() {
  home::setQuadScreenViewMaker(
      [](QWidget* parent) -> home::QuadScreenView* { return new MultiScreenVC(parent); });
}

void MultiScreenVC::configView() {
  bar_ = new QWidget(this);
  bar_->setObjectName(QStringLiteral("bar"));
  app::setBackgroundColor(bar_, NSColorHex::colorWithRGB(app::HouseColor::kToolBar));
  groupName_ = app::makeTextLabel(bar_, 14, Qt::white, Qt::AlignLeft | Qt::AlignVCenter, true);
  groupName_->setObjectName(QStringLiteral("groupName"));

  fullscrrenBtn_ = makeImageButton(bar_, "fullscrrenBtn", "icon_full-screen_white_", 24);
  connect(fullscrrenBtn_, &QAbstractButton::clicked, this, [this] { fullscreenBtnAction(); });
  editBtn_ = makeImageButton(bar_, "editButton", "icon_edit_white_", 24);
  connect(editBtn_, &QAbstractButton::clicked, this, [this] { showAddCameraVC(); });

  horizontalDivider_ = new QWidget(this);
  verticalDivider_ = new QWidget(this);
  app::setBackgroundColor(horizontalDivider_, NSColorHex::colorWithRGB(kDividerColour));
  app::setBackgroundColor(verticalDivider_, NSColorHex::colorWithRGB(kDividerColour));

  // The tiles report camera ids rather than positions, so their handlers need no record of which
  // tile plays what. In the still empty grid only the first tile offers the add button.
  for (std::size_t n = 0; n < playerArray_.size(); ++n) {
    auto* tile = new SmallScreenPlayer(this);
    tile->setObjectName(QStringLiteral("SmallScreenPlayer_%1").arg(n));
    tile->setAddCamera([this] { showAddCameraVC(); });
    tile->setDeleCamera([this](const std::string& id) { deleteCameraWithIndex(id); });
    tile->setCameraDetail([this](const std::string& id) { cameraDetailWithId(id); });
    if (n == 0)
      tile->showAddCameraBtn();
    else
      tile->hideAddCameraBtn();
    playerArray_[n] = tile;
  }
  // Needs all four tiles, the bar's parts and the dividers, since layoutParts() uses them without
  // null checks.
  layoutParts();
}

// The bar is placed from right to left because each part reads the position of the one before. At
// width 900 the full-screen button is at 851, the edit button at 812, and the name gets 802 from x
// 5, ending 5 short of the edit button.
void MultiScreenVC::layoutParts() {
  const int w = width();
  const int h = height();
  bar_->setGeometry(0, 0, w, kBarHeight);
  fullscrrenBtn_->move(w - 25 - 24, (kBarHeight - 24) / 2);
  editBtn_->move(fullscrrenBtn_->x() - 15 - 24, (kBarHeight - 24) / 2);
  groupName_->setGeometry(5, (kBarHeight - 20) / 2, std::max(0, editBtn_->x() - 10), 20);
  // The dividers cross in the middle of the area below the bar.
  const int middleY = h / 2 + 16;
  // Adding 16, half the bar's height, centres the divider below the bar: at height 632 it lies at
  // 332, with 300 above it and 299 below its own line. The max() calls keep sizes from going
  // negative in a very small view.
  const int middleX = w / 2;
  horizontalDivider_->setGeometry(0, middleY, w, 1);
  verticalDivider_->setGeometry(middleX, kBarHeight, 1, std::max(0, h - kBarHeight));
  const int bottomHeight = std::max(0, h - middleY - 1);
  playerArray_[0]->setGeometry(0, kBarHeight, middleX, std::max(0, middleY - kBarHeight));
  playerArray_[1]->setGeometry(middleX + 1, kBarHeight, std::max(0, w - middleX - 1),
                               std::max(0, middleY - kBarHeight));
  playerArray_[2]->setGeometry(0, middleY + 1, middleX, bottomHeight);
  playerArray_[3]->setGeometry(middleX + 1, middleY + 1, std::max(0, w - middleX - 1),
                               bottomHeight);
  if (seltionVC_ && isShowSelection_) {
    // Centred on the whole view, bar included, and raised above the tiles. A hidden editor is not
    // moved, so presentEditor() runs this layout again.
    seltionVC_->move((w - CameraSelectionVC::kPanelSize.width()) / 2,
                     (h - CameraSelectionVC::kPanelSize.height()) / 2);
    seltionVC_->raise();
  }
}

void MultiScreenVC::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  layoutParts();
}

void MultiScreenVC::initQuadScreenLocalFile() {
  if (auto store = QuadGroupStore::forSignedInUser()) store->ensureExists();
}

// Tiles with a camera are started later from the queue, while unused ones are reset at once. With
// slots 1 and 3 given, tiles 0 and 2 play, tile 1 shows the add button and tile 3 hides it.
void MultiScreenVC::playWithCameraList_groupID(const std::vector<home::QuadGroupCamera>& cameras,
                                               const std::string& groupID) {
  groupID_ = groupID;
  if (auto store = QuadGroupStore::forSignedInUser())
    if (auto group = store->group(groupID))
      if (auto name = QuadGroupStore::nameOf(*group))
        groupName_->setText(QString::fromStdString(*name));

  // Starts still waiting from an earlier play are cancelled.
  const std::uint64_t generation = ++playGeneration_;
  std::array<bool, 4> used{};
  for (const auto& camera : cameras) {
    // Slots outside 1 to 4 (a store edited by hand) have no tile.
    if (camera.slot < 1 || camera.slot > 4) continue;
    const std::size_t position = static_cast<std::size_t>(camera.slot - 1);
    used[position] = true;
    SmallScreenPlayer* tile = playerArray_[position];
    // The id is copied into the callback because the caller's list may be gone when it runs.
    platform::mainQueue().asyncAfter(kStartDelay,
                                     guard_.wrap([this, generation, tile, id = camera.cameraID] {
                                       if (generation == playGeneration_)
                                         tile->playWithCameraID(id);
                                     }));
  }
  // Only the first free tile offers the add button; it stands for the lowest free slot, the same
  // choice the editor makes for a newly picked camera.
  bool firstFree = true;
  for (std::size_t position = 0; position < used.size(); ++position) {
    if (used[position]) continue;
    playerArray_[position]->resetPlayer();
    if (firstFree)
      playerArray_[position]->showAddCameraBtn();
    else
      playerArray_[position]->hideAddCameraBtn();
    firstFree = false;
  }
}

// The generation is raised first so that no waiting start can fill a tile again after its reset.
void MultiScreenVC::stopAll() {
  ++playGeneration_;
  groupName_->clear();
  for (auto* tile : playerArray_) tile->resetPlayer();
  playerArray_[0]->showAddCameraBtn();
  for (std::size_t n = 1; n < playerArray_.size(); ++n) playerArray_[n]->hideAddCameraBtn();
  // Leaves an empty string rather than no value; showAddCameraVC() and removeConfirmed() treat
  // both as no group.
  groupID_ = std::string();
}

void MultiScreenVC::presentEditor() {
  if (!seltionVC_) {
    seltionVC_ = new CameraSelectionVC(this);
    seltionVC_->hide();
  }
  // The QPointer turns the callback into a no-op once this view is gone.
  seltionVC_->setClose([self = QPointer<MultiScreenVC>(this)] {
    if (self) self->selectionViewClose();
  });
  auto* shadow = new QGraphicsDropShadowEffect(seltionVC_);
  shadow->setColor(NSColorHex::colorWithRGB_alpha(app::HouseColor::kDarkText, 0.6));
  shadow->setBlurRadius(8);
  shadow->setOffset(0, 0);
  // The widget owns its effect and deletes the previous one, so setting a new one at each opening
  // does not pile them up.
  seltionVC_->setGraphicsEffect(shadow);
  // The cameras offered are those of the account signed in now.
  seltionVC_->prepareForOpening();
  // Has to be set before layoutParts(), which places the editor only while this flag is true.
  isShowSelection_ = true;
  layoutParts();
  seltionVC_->show();
  seltionVC_->raise();
}

// Opens the editor for a new group, so no id is passed on. The test keeps a second request from
// rebuilding the list and wiping the user's picks.
void MultiScreenVC::showAddGroupView() {
  if (isShowSelection_) return;
  presentEditor();
}

void MultiScreenVC::showAddCameraVC() {
  if (isShowSelection_) return;
  presentEditor();
  // Comes after presentEditor(), whose rebuilt camera list would otherwise drop the group's marks.
  // Without a group the editor stays on a new one.
  if (groupID_ && !groupID_->empty()) seltionVC_->loadLocalGroupWithGroupID(*groupID_);
}

// Runs as the editor's close callback and only hides it; the next opening uses the same object.
void MultiScreenVC::selectionViewClose() {
  isShowSelection_ = false;
  if (seltionVC_) seltionVC_->hide();
}

void MultiScreenVC::deleteCameraWithIndex(const std::string& cameraID) {
  // One sheet at a time. The pointer clears itself when the closed sheet is deleted, which allows
  // the next one.
  if (removalSheet_) return;
  auto* sheet =
      new QMessageBox(QMessageBox::Warning, app::localizedString("common_tips"),
                      app::localizedString("common_tips"), QMessageBox::NoButton, window());
  sheet->setObjectName(QStringLiteral("removeCameraSheet"));
  sheet->setTextFormat(Qt::PlainText);
  sheet->setInformativeText(app::localizedString("quadScreen_remove"));
  auto* confirm = sheet->addButton(app::localizedString("common_confirm"), QMessageBox::AcceptRole);
  confirm->setObjectName(QStringLiteral("confirmButton"));
  sheet->addButton(app::localizedString("common_cancel"), QMessageBox::RejectRole)
      ->setObjectName(QStringLiteral("cancelButton"));
  sheet->setWindowModality(Qt::WindowModal);
  sheet->setAttribute(Qt::WA_DeleteOnClose);
  // open() returns at once, so the answer arrives here. Anything but the confirm button, such as
  // closing the sheet with Escape, leaves the group alone.
  connect(sheet, &QMessageBox::finished, this, [this, sheet, confirm, cameraID] {
    if (sheet->clickedButton() == confirm) removeConfirmed(cameraID);
  });
  removalSheet_ = sheet;
  sheet->open();
}

// The store is changed first and the view follows its answer, so tiles and observers never run
// ahead of what was written.
void MultiScreenVC::removeConfirmed(const std::string& cameraID) {
  auto store = QuadGroupStore::forSignedInUser();
  // An unset id becomes an empty string, so one test covers both forms of no group.
  const std::string groupID = groupID_.value_or(std::string());
  if (!store || groupID.empty()) return;
  using R = QuadGroupStore::CameraRemoval;
  const auto result = store->removeCamera(groupID, cameraID);
  switch (result.outcome) {
    case R::GroupRemoved:
      post(home::kShouldUpdateQuadTable, home::kquadDeletedNotificationName);
      stopAll();
      break;
    case R::CameraRemoved:
      // Slot n belongs to tile n − 1, so freed slot 3 resets tile 2. The other tiles keep playing.
      if (result.freedSlot >= 1 && result.freedSlot <= 4)
        playerArray_[static_cast<std::size_t>(result.freedSlot - 1)]->resetPlayer();
      post(home::kShouldUpdateQuadTable, groupID);
      break;
    case R::GroupMissing:
      // The group left the store meanwhile: nothing to write; the view and
      // the list show what is stored.
      post(home::kShouldUpdateQuadTable, home::kquadDeletedNotificationName);
      stopAll();
      break;
    case R::CameraMissing:
      post(home::kShouldUpdateQuadTable, groupID);
      break;
    // Nothing is reset or posted, so the camera stays on screen as it stays in the group.
    case R::WriteFailed:
      platform::log::error("groups",
                           "the camera was not removed: the settings could not be written");
      break;
  }
}

void MultiScreenVC::cameraDetailWithId(const std::string& cameraID) {
  post(home::kquadGotoCameraDetail, cameraID);
}

// The size passed in is not used: the tiles get their geometry from layoutParts() on resize and
// only refresh their inner layout here.
void MultiScreenVC::updateVCLayout(double, double) {
  for (auto* tile : playerArray_) tile->updatePlayerLayout();
}

void MultiScreenVC::playerFullscreenModel(bool fullscreen) {
  for (auto* tile : playerArray_) tile->isFullscreenModel(fullscreen);
}

// Flips the button's selected state and picks the icon from the new value, so it must be called
// exactly once per change of mode. The first call selects the button and shows the small-screen
// icon.
void MultiScreenVC::updateFullscreenIcon() {
  fullscrrenBtn_->setSelected(!fullscrrenBtn_->selected());
  fullscrrenBtn_->setNormalImage(app::appImage(fullscrrenBtn_->selected()
                                                   ? QStringLiteral("icon_small-screen_white_")
                                                   : QStringLiteral("icon_full-screen_white_")));
  fullscrrenBtn_->updateButtonApperaceWithState(0);
}

// Only passes the click on. The icon does not change here but in updateFullscreenIcon().
void MultiScreenVC::fullscreenBtnAction() {
  if (fullAction_) fullAction_();
}

}  // namespace camclient::multiscreen
