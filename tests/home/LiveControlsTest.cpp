// The PTZ pad and the quality menu against the simulated cloud: a press of
// each arrow reaches the cloud's PTZ service for the camera the pad was last
// given, a held arrow repeats, and the menu offers the camera's qualities from
// the registry with the stored or default one in use.

#include <QTest>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "app/WidgetTestSupport.h"
#include "cloud/registry/CameraCloudTest.h"
#include "home/KRResolutionView.h"
#include "home/PtzControlView.h"
#include "model/app/AppVariable.h"
#include "session/CameraStatusManager.h"

namespace camclient::home {
namespace {

using app::testing::moveTo;
using app::testing::pressAt;
using app::testing::releaseAt;
using app::testing::showWindow;

const std::string kPorch = "KRC-CAM-0001";  // qualities 1:HD, 2:SD, 3:Smooth

class LiveControlsTest : public cloud::testing::CameraCloudTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(signIn(), std::nullopt);
    refresh(completeRefreshReports());
    sim_.clearRequests();
  }

  // The PTZ moves the cloud received: (device, action) in arrival order.
  std::vector<std::pair<std::string, std::string>> ptzMoves() const {
    std::vector<std::pair<std::string, std::string>> moves;
    for (const auto& entry : sim_.requests("v1/ptz-control"))
      moves.emplace_back(entry["body"]["meta"]["deviceId"].get<std::string>(),
                         entry["body"]["data"]["action"].get<std::string>());
    return moves;
  }
  // Waits with the Qt loop running (it drains the main queue too).
  bool waitForMoves(std::size_t count) {
    return QTest::qWaitFor([&] { return ptzMoves().size() >= count; }, 30000);
  }

  std::string otherCamera() const {
    for (const auto& id : registry().camerasArray())
      if (id != kPorch) return id;
    return {};
  }
};

TEST_F(LiveControlsTest, EachArrowSendsItsDirectionForTheCameraShown) {
  const std::string other = otherCamera();
  ASSERT_FALSE(other.empty());
  QWidget window;
  auto* pad = PtzControlView::initWithFrame_cameraID(QRect(10, 10, 120, 120), kPorch, &window);
  showWindow(window, {200, 200});
  struct Arrow {
    const char* objectName;
    QPoint topLeft;  // 5 from the pad's edge, centred along it
    const char* direction;
  };
  const std::array<Arrow, 4> arrows{{{"ptz_up", {46, 5}, "10"},
                                     {"ptz_left", {5, 46}, "8"},
                                     {"ptz_down", {46, 87}, "11"},
                                     {"ptz_right", {87, 46}, "9"}}};
  std::vector<std::pair<std::string, std::string>> expected;
  for (const Arrow& arrow : arrows) {
    SCOPED_TRACE(arrow.objectName);
    auto* button = pad->findChild<app::TouchDownBtn*>(arrow.objectName);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->geometry(), QRect(arrow.topLeft, QSize(28, 28)));
    // A short click: one move.
    const QPoint centre = arrow.topLeft + QPoint(14, 14);
    moveTo(*pad, centre);
    pressAt(*pad, centre);
    releaseAt(*pad, centre);
    expected.emplace_back(kPorch, arrow.direction);
    ASSERT_TRUE(waitForMoves(expected.size()));
  }
  // Another camera is shown: the pad follows it.
  pad->setCameraID(other);
  pad->touchDownAction(PtzControlView::Up);
  pad->touchDownAction(7);  // no arrow: nothing
  expected.emplace_back(other, "10");
  ASSERT_TRUE(waitForMoves(expected.size()));
  QTest::qWait(300);
  EXPECT_EQ(ptzMoves(), expected);
}

TEST_F(LiveControlsTest, HoldingAnArrowRepeatsItsMove) {
  QWidget window;
  auto* pad = PtzControlView::initWithFrame_cameraID(QRect(0, 0, 120, 120), kPorch, &window);
  showWindow(window, {200, 200});
  const QPoint up(60, 19);
  moveTo(*pad, up);
  QTest::qWait(100);  // the button is drawn, its repeat chain runs
  pressAt(*pad, up);
  QTest::qWait(2100);
  releaseAt(*pad, up);
  // At least two repeats during the hold plus the release's click; the count
  // depends on the machine's load, so only its lower bound is checked.
  ASSERT_TRUE(waitForMoves(3));
  QTest::qWait(1500);  // released: no further repeats
  const auto moves = ptzMoves();
  for (const auto& move : moves) EXPECT_EQ(move, std::make_pair(kPorch, std::string("10")));
  QTest::qWait(1500);
  EXPECT_EQ(ptzMoves().size(), moves.size());
}

TEST_F(LiveControlsTest, AnEmptyIdTakesTheCurrentCamera) {
  model::AppVariable::sharedInstance().setCurrentCameraId(kPorch);
  PtzControlView pad(QRect(0, 0, 100, 100), "", nullptr);
  EXPECT_EQ(pad.cameraID(), kPorch);
}

struct MenuState {
  std::string title;
  std::vector<std::string> options;  // nearest the main button first
  int height;
};

MenuState unfold(KRResolutionView& menu) {
  menu.toggleAction();
  MenuState state{menu.SelBtn()->title().toStdString(), {}, menu.height()};
  // Each option sits above the one before it.
  int previousTop = menu.SelBtn()->geometry().top() - 5;
  for (auto* button : menu.btnArray()) {
    EXPECT_EQ(button->geometry().bottom() + 1, previousTop);
    previousTop = button->geometry().top();
    state.options.push_back(button->title().toStdString());
  }
  return state;
}

TEST_F(LiveControlsTest, QualityMenuOffersTheOtherQualities) {
  session::CameraStatusManager::shareInstance().loadCameraStatus();
  QWidget window;
  auto* menu = new KRResolutionView(&window);
  menu->setGeometry(50, 200, 60, KRResolutionView::kFoldedHeight);
  showWindow(window, {200, 300});
  EXPECT_TRUE(menu->isHidden());  // nothing shows before a camera is loaded
  std::vector<std::string> chosen;
  menu->setDidSel([&](const std::string& number) { chosen.push_back(number); });

  // Nothing stored: the default (the second quality) is in use.
  menu->loadCameraParamWithCameraID(kPorch);
  EXPECT_TRUE(menu->isVisible());
  EXPECT_EQ(menu->selectedQuliNum(), "2");
  auto state = unfold(*menu);
  EXPECT_EQ(state.title, "SD");
  EXPECT_EQ(state.options, (std::vector<std::string>{"HD", "Smooth"}));
  EXPECT_EQ(state.height, 2 * 24 + 29);
  EXPECT_EQ(menu->geometry().bottom(), 200 + KRResolutionView::kFoldedHeight - 1);  // grew upwards
  EXPECT_TRUE(menu->isExpand());

  // Choosing "Smooth" hands its number over and folds; the title stays until the owner accepts it.
  app::testing::clickAt(*menu->btnArray()[1], {24, 12});
  ASSERT_TRUE(QTest::qWaitFor([&] { return !chosen.empty(); }, 10000));
  EXPECT_EQ(chosen, std::vector<std::string>{"3"});
  EXPECT_FALSE(menu->isExpand());
  EXPECT_EQ(menu->height(), KRResolutionView::kFoldedHeight);
  EXPECT_EQ(menu->SelBtn()->title(), "SD");
  menu->loadResolution("3");
  state = unfold(*menu);
  EXPECT_EQ(state.title, "Smooth");
  EXPECT_EQ(state.options, (std::vector<std::string>{"HD", "SD"}));

  // A load while unfolded drops the column at once; a stored choice wins over the default.
  session::CameraStatusManager::shareInstance().updateResolution("1", kPorch);
  menu->loadCameraParamWithCameraID(kPorch);
  EXPECT_FALSE(menu->isExpand());
  EXPECT_TRUE(menu->btnArray().empty());
  state = unfold(*menu);
  EXPECT_EQ(state.title, "HD");
  EXPECT_EQ(state.options, (std::vector<std::string>{"SD", "Smooth"}));

  // A number the camera does not have: no title, every quality offered.
  menu->toggleAction();
  menu->loadResolution("9");
  state = unfold(*menu);
  EXPECT_EQ(state.title, "");
  EXPECT_EQ(state.options, (std::vector<std::string>{"HD", "SD", "Smooth"}));
  EXPECT_EQ(state.height, 3 * 24 + 29);

  // A camera the cloud gives no qualities: empty title, no options.
  menu->loadCameraParamWithCameraID("no-such-camera");
  state = unfold(*menu);
  EXPECT_EQ(state.title, "");
  EXPECT_TRUE(state.options.empty());
  EXPECT_EQ(state.height, 29);
}

TEST_F(LiveControlsTest, QualityChoiceWithoutOwnerDoesNothing) {
  QWidget window;
  auto* menu = new KRResolutionView(&window);
  menu->setGeometry(50, 200, 60, KRResolutionView::kFoldedHeight);
  showWindow(window, {200, 300});
  menu->loadCameraParamWithCameraID(kPorch);
  menu->toggleAction();
  ASSERT_EQ(menu->btnArray().size(), 2u);
  menu->SelAction(menu->btnArray()[0]);
  EXPECT_TRUE(menu->isExpand());  // no didSel: the menu stays unfolded
}

}  // namespace
}  // namespace camclient::home
