// The side tab: view buttons and their tags, the account popover with the
// signed-in name and sign-out, the local-files chooser and the folders it
// opens, and the shake after a snapshot.
#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QUrl>
#include <thread>

#include "app/UserProfileManager.h"
#include "app/WidgetTestSupport.h"
#include "cloud/Login.h"
#include "cloud/support/SessionStorage.h"
#include "home/LocalFolders.h"
#include "home/SideTabView.h"
#include "home/VideoPlayerVC.h"
#include "platform/notification_center.h"

// Receives the URLs the desktop would open.
class UrlRecorder : public QObject {
  Q_OBJECT

 public:
  // Kept in arrival order, which the folder test relies on when it reads the pictures folder at
  // index 0 and the recordings folder at index 1.
  std::vector<QUrl> urls;

 public slots:
  // QDesktopServices finds this method by its name through the meta-object, so it has to stay a
  // slot called "open" that takes a QUrl; renaming it means changing the string given to
  // setUrlHandler.
  void open(const QUrl& url) { urls.push_back(url); }
};

namespace camclient::home {
namespace {

class SideTabViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app::initAppResources();
    tab_ = std::make_unique<SideTabView>();
    // The closure is set after construction, so a tag reported while the tab was being built would
    // not be recorded and each test starts with an empty tags_.
    tab_->setItemAction([this](int tag) { tags_.push_back(tag); });
    app::testing::showWindow(*tab_, {SideTabView::kWidth, 480});
  }
  // Listed in the order of the indexes selectItmeWithIndex takes, 0 to 2. The local-files button
  // is left out because it opens a chooser and takes no part in the selection.
  std::vector<app::TabbarBtn*> viewButtons() const {
    return {tab_->cameraBtn(), tab_->quadScrBtn(), tab_->nineScrBtn()};
  }
  // Goes on after the first hit so that a second selected button fails the expectation; returns
  // null when none is selected.
  app::TabbarBtn* selectedOne() const {
    app::TabbarBtn* selected = nullptr;
    for (auto* button : viewButtons()) {
      if (!button->selected()) continue;
      EXPECT_EQ(selected, nullptr) << "two buttons selected";
      selected = button;
    }
    return selected;
  }

  std::unique_ptr<SideTabView> tab_;
  std::vector<int> tags_;
};

TEST_F(SideTabViewTest, StartsOnTheCameraListWithTheButtonsOfTheTable) {
  struct Button {
    app::TabbarBtn* button;
    const char* name;
    std::int64_t tag;
    const char* normal;
    const char* selected;
    bool shown;
  };
  // The local-files button names the same picture for both states, and the nine-screen button
  // exists but is hidden.
  const Button table[] = {
      {tab_->cameraBtn(), "cameraBtn", 1, "icon_device_mid_", "icon_device_color_", true},
      {tab_->quadScrBtn(), "quadScrBtn", 2, "icon_quad-screen_mid_", "icon_quad-screen_color_",
       true},
      {tab_->nineScrBtn(), "nineScrBtn", 3, "icon_nine-screen_mid_", "icon_nine-screen_color_",
       false},
      {tab_->localBtn(), "localBtn", 0, "icon_file_mid_", "icon_file_mid_", true},
  };
  for (const auto& b : table) {
    EXPECT_EQ(tab_->findChild<app::TabbarBtn*>(b.name), b.button) << b.name;
    EXPECT_EQ(b.button->tag(), b.tag) << b.name;
    EXPECT_EQ(b.button->normalImageName(), b.normal) << b.name;
    EXPECT_EQ(b.button->downImageName(), b.selected) << b.name;
    EXPECT_EQ(b.button->isVisible(), b.shown) << b.name;
  }
  EXPECT_EQ(selectedOne(), tab_->cameraBtn());
  EXPECT_EQ(tab_->lastSelectBtn(), tab_->cameraBtn());
  EXPECT_EQ(tab_->cameraBtn()->shownImageName(), "icon_device_color_");
  EXPECT_EQ(tab_->width(), 72);
}

TEST_F(SideTabViewTest, SwitchingItemsSelectsOneButtonAndReportsItsTag) {
  struct Step {
    int index;
    app::TabbarBtn* selected;
    std::vector<int> tags;
  };
  // Each row continues from the state the row before it left, and its tags are the whole history
  // so far. An index maps to the tag one higher, so index 1 adds 2, while 3 and -1 leave both the
  // selection and the history as they were.
  const Step steps[] = {
      {1, tab_->quadScrBtn(), {2}},  // the tag, not the index
      {3, tab_->quadScrBtn(), {2}},  // out of range: nothing
      {-1, tab_->quadScrBtn(), {2}},
      {0, tab_->cameraBtn(), {2, 1}},
      {2, tab_->nineScrBtn(), {2, 1, 3}},
      {2, tab_->nineScrBtn(), {2, 1, 3, 3}},  // the selected one again reports again
  };
  for (const auto& step : steps) {
    tab_->selectItmeWithIndex(step.index);
    EXPECT_EQ(selectedOne(), step.selected) << step.index;
    EXPECT_EQ(tab_->lastSelectBtn(), step.selected) << step.index;
    EXPECT_EQ(tags_, step.tags) << step.index;
  }
  // Pressing a button by the pointer.
  QTest::mouseClick(tab_->quadScrBtn(), Qt::LeftButton);
  EXPECT_EQ(selectedOne(), tab_->quadScrBtn());
  EXPECT_EQ(tab_->quadScrBtn()->shownImageName(), "icon_quad-screen_color_");
  EXPECT_EQ(tab_->cameraBtn()->shownImageName(), "icon_device_mid_");
  EXPECT_EQ(tags_.back(), 2);
  // Without the closure the selection still moves.
  tab_->setItemAction(nullptr);
  // The history is not checked here, only that an empty closure is tolerated and the button still
  // changes.
  tab_->selectItmeWithIndex(0);
  EXPECT_EQ(selectedOne(), tab_->cameraBtn());
}

TEST_F(SideTabViewTest, AccountPopoverShowsTheAccountAndSignsOutAfterClosing) {
  cloud::testing::SessionStorage storage;
  // The name carries markup on purpose: the label must show the tags as typed, which the plain
  // text format checked below ensures.
  cloud::Login::saveUsername("<i>ann</i>@example.com");
  bool closedBeforeSignOut = false;
  int signOuts = 0;
  tab_->setAvator([&] {
    // Visibility is sampled inside the closure, because after the click the popover is hidden
    // whichever of the two came first.
    closedBeforeSignOut = !tab_->popOver()->isVisible();
    ++signOuts;
  });
  QTest::mouseClick(tab_->avatorBtn(), Qt::LeftButton);
  QWidget* popover = tab_->popOver();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 20000));
  auto* label = popover->findChild<QLabel*>("AccountLabel");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "<i>ann</i>@example.com");
  EXPECT_EQ(label->textFormat(), Qt::PlainText);
  // At the avatar button's right edge.
  EXPECT_EQ(popover->geometry().left(),
            tab_->avatorBtn()->mapToGlobal(QPoint(tab_->avatorBtn()->width(), 0)).x());

  QTest::mouseClick(popover->findChild<QPushButton*>("signOutButton"), Qt::LeftButton);
  EXPECT_EQ(signOuts, 1);
  EXPECT_TRUE(closedBeforeSignOut);
  EXPECT_FALSE(popover->isVisible());

  // Shown again: the label is filled afresh; without the closure the row
  // does nothing and the popover stays.
  cloud::Login::saveUsername("bob@example.com");
  tab_->setAvator(nullptr);
  // The label pointer from the first opening is used again below, so the test also depends on the
  // popover keeping its widgets between openings.
  tab_->avtorClick(tab_->avatorBtn());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(popover, 20000));
  EXPECT_EQ(label->text(), "bob@example.com");
  tab_->aboutMe()->click();
  EXPECT_TRUE(popover->isVisible());
  // Nothing else closes it here, since the row had no closure to run.
  popover->close();
}

TEST_F(SideTabViewTest, LocalFilesChooserClosesThenReportsTheFolderChoice) {
  std::vector<int> choices;
  bool closedFirst = true;
  tab_->setLocalFile([&](int choice) {
    // Combined with the earlier value so that one report made with the chooser still open fails
    // the test, even if the next one is in order.
    closedFirst = closedFirst && !tab_->localPopOver()->isVisible();
    choices.push_back(choice);
  });
  struct Case {
    const char* button;
    int choice;
  };
  for (const Case c : {Case{"moviesBtn", 22}, Case{"pictureBtn", 11}}) {
    QTest::mouseClick(tab_->localBtn(), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(tab_->localPopOver(), 20000));
    QTest::mouseClick(tab_->localPopOver()->findChild<QWidget*>(c.button), Qt::LeftButton);
    // The report may come after the click has returned, so the event loop runs until the expected
    // choice is the latest one.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return !choices.empty() && choices.back() == c.choice; }, 10000))
        << c.button;
    EXPECT_FALSE(tab_->localPopOver()->isVisible());
  }
  EXPECT_TRUE(closedFirst);
  // Comparing the whole list also catches a choice reported twice.
  EXPECT_EQ(choices, (std::vector<int>{22, 11}));
  // Without the closure the chooser still closes.
  tab_->setLocalFile(nullptr);
  tab_->localFileAction(tab_->localBtn());
  ASSERT_TRUE(QTest::qWaitForWindowExposed(tab_->localPopOver(), 20000));
  tab_->localFileType()->MoviresAction();
  EXPECT_FALSE(tab_->localPopOver()->isVisible());
}

TEST(LocalFoldersTest, ChoicesOpenTheUsersSnapshotAndRecordingFolders) {
  cloud::testing::SessionStorage storage;
  cloud::Login::saveUsername("ann@example.com");
  // The reset comes after the name is saved and before the instance is fetched, so that the
  // profile is created anew with this user name in place.
  app::UserProfileManager::resetInstance();
  const auto profile = app::UserProfileManager::shareInstance();
  UrlRecorder desktop;
  // Takes over the "file" scheme, so the folders are recorded here and no file manager opens.
  QDesktopServices::setUrlHandler("file", &desktop, "open");
  EXPECT_TRUE(revealLocalFolder(SideTabView::kPicturesChoice));
  EXPECT_TRUE(revealLocalFolder(SideTabView::kMoviesChoice));
  // A number that is neither choice is refused and opens nothing, which the count of two below
  // confirms.
  EXPECT_FALSE(revealLocalFolder(33));
  // Removed before the ASSERT, which leaves the test at once on failure and would otherwise skip
  // this step.
  QDesktopServices::unsetUrlHandler("file");
  ASSERT_EQ(desktop.urls.size(), 2u);
  EXPECT_EQ(desktop.urls[0].toLocalFile().toStdString(), profile->cameraSnapPath());
  EXPECT_EQ(desktop.urls[1].toLocalFile().toStdString(), profile->cameraVideoRecordPath());
  // Drops the profile made for this user so that later tests do not pick it up.
  app::UserProfileManager::resetInstance();
}

TEST_F(SideTabViewTest, SnapshotsShakeTheLocalFilesButtonLater) {
  int starts = 0;
  double largestTurn = 0;
  QObject::connect(&tab_->shakeAnimation(), &QAbstractAnimation::stateChanged, tab_.get(),
                   [&](QAbstractAnimation::State now, QAbstractAnimation::State) {
                     // Counts changes into the running state, so a restart is counted only if the
                     // animation was stopped first.
                     if (now == QAbstractAnimation::Running) ++starts;
                   });
  QObject::connect(
      &tab_->shakeAnimation(), &QVariantAnimation::valueChanged, tab_.get(),
      [&](const QVariant& v) { largestTurn = std::max(largestTurn, std::abs(v.toDouble())); });
  // Two snapshots in quick succession, posted from the player's thread.
  std::thread player([] {
    for (int i = 0; i < 2; ++i)
      platform::NotificationCenter::defaultCenter().post(kShowSnapAnimationNotificationName);
  });
  // Both posts are done once the thread is joined; the shakes themselves need the event loop,
  // which runs in the waits below.
  player.join();
  QTest::qWait(50);
  EXPECT_EQ(starts, 0);  // not at once: 0.7 s later
  // Each snapshot brings its own start; two close together are not merged into one.
  ASSERT_TRUE(QTest::qWaitFor([&] { return starts == 2; }, 20000));
  ASSERT_TRUE(QTest::qWaitFor(
      [&] { return tab_->shakeAnimation().state() == QAbstractAnimation::Stopped; }, 20000));
  EXPECT_NEAR(largestTurn, SideTabView::kShakeAngle, 1e-9);
  // Three loops of 100 ms make a shake last 300 ms.
  EXPECT_EQ(tab_->shakeAnimation().loopCount(), 3);
  EXPECT_EQ(tab_->shakeAnimation().duration(), 100);
  EXPECT_EQ(tab_->localBtn()->rotation(), 0.0);  // upright again

  // A shake started while one runs replaces it.
  tab_->beginShakeAnimation();
  tab_->beginShakeAnimation();
  // Two starts from the snapshots plus these two. Starting a running animation changes no state,
  // so the fourth shows that the third shake was stopped first.
  EXPECT_EQ(starts, 4);
  EXPECT_EQ(tab_->shakeAnimation().currentLoop(), 0);
}

}  // namespace
}  // namespace camclient::home

#include "SideTabViewTest.moc"
