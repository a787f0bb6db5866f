/*
 * Keeps a camera's list of stream qualities and shows it as a main button with a column of option
 * buttons above it. Loading a camera fills the list and picks the quality in use; the options are
 * then derived from the list by leaving that quality out. Folding only changes the widget's
 * height: the option buttons stay alive and fall outside the visible area. A choice is reported
 * through the didSel callback, and the title changes only when loadResolution is called.
 */
#include "home/KRResolutionView.h"

#include "app/NSColorHex.h"
#include "cloud/facade/PlayViewDataManager.h"
#include "session/CameraStatusManager.h"

namespace camclient::home {

namespace {
constexpr int kButtonWidth = 48;
constexpr int kButtonHeight = 24;
constexpr int kOptionGap = 5;
}  // namespace

KRResolutionView::KRResolutionView(QWidget* parent) : KRResolutionView({}, parent) {}

KRResolutionView::KRResolutionView(std::string_view cameraID, QWidget* parent)
    : QWidget(parent), cameraID_(cameraID) {
  setObjectName("KRResolutionView");
  selBtn_ = new app::KRButton(this);
  selBtn_->setObjectName("SelBtn");
  QColor background = Qt::white;
  background.setAlphaF(0.4f);
  styleButton(selBtn_, background);
  connect(selBtn_, &app::KRButton::clicked, this, [this] { toggleAction(); });
  // Nothing shows until a camera is loaded.
  hide();
  placeButtons();
}

KRResolutionView* KRResolutionView::initWithCameraID(std::string_view cameraID, QWidget* parent) {
  return new KRResolutionView(cameraID, parent);
}

void KRResolutionView::styleButton(app::KRButton* button, const QColor& background) {
  button->setFixedSize(kButtonWidth, kButtonHeight);
  button->setTitleFontSize(12);
  button->setCorRadis(2);
  button->setBgColor(background);
  button->setTitleColor(Qt::white);
  button->updateButtonApperaceWithState(app::DKRBAnswerButton::Normal);
}

void KRResolutionView::loadCameraParamWithCameraID(std::string_view cameraID) {
  show();
  isExpand_ = false;
  // The old option buttons belong to the previous camera's list; emptying the array makes the next
  // unfolding build new ones whenever there is something to offer.
  for (app::KRButton* button : btnArray_) delete button;
  btnArray_.clear();
  cameraID_ = cameraID;
  resolutionArray_ =
      cloud::PlayViewDataManager::sharedInstance().getCameraReslutionArray(cameraID_).value_or(
          std::vector<model::QualityModel>{});
  std::string inUse =
      session::CameraStatusManager::shareInstance().readResolutionWithDid(cameraID_).value_or("");
  // The stored choice wins over the camera's default. If neither exists the number stays empty,
  // and unless an entry has that number the title is blank and every quality is offered.
  if (inUse.empty())
    inUse = cloud::PlayViewDataManager::sharedInstance()
                .getDefaultCameraReslutionNum(cameraID_)
                .value_or("");
  loadResolution(inUse);
}

void KRResolutionView::loadResolution(std::string_view qualityNumber) {
  selectedQuliNum_ = qualityNumber;
  selBtn_->setTitle(QString::fromStdString(getResolutionName(qualityNumber)));
  selBtn_->setFontColor(Qt::white);
}

std::string KRResolutionView::getResolutionName(std::string_view qualityNumber) const {
  for (const auto& entry : resolutionArray_)
    if (entry.number == qualityNumber) return entry.quality;
  return {};
}

std::vector<model::QualityModel> KRResolutionView::getAvliableTitleList() const {
  std::vector<model::QualityModel> available;
  for (const auto& entry : resolutionArray_)
    if (entry.number != selectedQuliNum_) available.push_back(entry);
  return available;
}

void KRResolutionView::toggleAction() {
  if (isExpand_) {
    setMenuHeight(kFoldedHeight);
    isExpand_ = false;
    return;
  }
  const auto available = getAvliableTitleList();
  // The column is built on the first unfolding after a load. Should the
  // number of entries differ later, it is rebuilt so that every button
  // stands for an entry.
  if (btnArray_.size() != available.size()) {
    for (app::KRButton* button : btnArray_) delete button;
    btnArray_.clear();
    QColor background = app::NSColorHex::colorWithRGB_alpha(app::HouseColor::kDarkText, 0.6);
    for (std::size_t i = 0; i < available.size(); ++i) {
      auto* button = new app::KRButton(this);
      button->setObjectName(QStringLiteral("btnArray%1").arg(i));
      button->setTag(static_cast<std::int64_t>(i));
      styleButton(button, background);
      connect(button, &app::KRButton::clicked, this, [this, button] { SelAction(button); });
      button->show();
      btnArray_.push_back(button);
    }
  }
  // Titles are set at each unfolding, even when the buttons are reused: after a change of quality
  // the count is the same but the labels differ.
  for (std::size_t i = 0; i < available.size(); ++i) {
    btnArray_[i]->setTitle(QString::fromStdString(available[i].quality));
    btnArray_[i]->setFontColor(Qt::white);
  }
  // Two options give 2 * 24 + 29 = 77: the column, the 24 of the main button and the gap of 5.
  setMenuHeight(static_cast<int>(available.size()) * kOptionHeight + kUnfoldedExtra);
  isExpand_ = true;
}

// The tag is an index into the list without the quality in use, not into resolutionArray_. With A,
// B and C loaded and B in use, tag 1 means C.
void KRResolutionView::SelAction(app::KRButton* sender) {
  if (!sender || !didSel_) return;
  const auto available = getAvliableTitleList();
  const auto tag = sender->tag();
  if (tag < 0 || static_cast<std::size_t>(tag) >= available.size()) return;
  // The number comes from a local copy of the list, so it stays valid even if the callback calls
  // loadResolution.
  didSel_(available[static_cast<std::size_t>(tag)].number);
  toggleAction();
}

// The bottom edge stays where it is, so the menu grows upwards.
void KRResolutionView::setMenuHeight(int height) {
  // The bottom must be read before the height changes. At y 100 and height 25 it is 125; unfolding
  // to 77 then moves the top to 48.
  const int bottom = y() + this->height();
  setFixedHeight(height);
  move(x(), bottom - height);
  placeButtons();
}

// Stacks upwards from the bottom edge. At height 77 the main button is at 53 and two options at 24
// and 0; at the folded height of 25 the main button is at 1 and the first option at -28, where the
// parent clips it.
void KRResolutionView::placeButtons() {
  const int left = (width() - kButtonWidth) / 2;
  int bottom = height() - kButtonHeight;  // the main button's top
  selBtn_->move(left, bottom);
  bottom -= kOptionGap;
  for (app::KRButton* button : btnArray_) {
    button->move(left, bottom - kButtonHeight);
    bottom -= kButtonHeight;
  }
}

void KRResolutionView::resizeEvent(QResizeEvent*) { placeButtons(); }

}  // namespace camclient::home
