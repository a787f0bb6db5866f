/*
 * Supplies four simulated cameras, each filled with one flat colour, and the helpers that drive
 * the group editor and read the tiles. One table gives both the colour a camera is told to draw
 * and the colour a test expects, so the two cannot drift apart. Pictures are judged by the centre
 * pixel of a window grab, and stream commands by counting the log lines of the camera process.
 */
#include "tests/multiscreen/support/QuadCameras.h"

#include <gtest/gtest.h>

#include <QTest>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "multiscreen/CameraSelectionVC.h"
#include "multiscreen/MultiScreenVC.h"
#include "multiscreen/SelectionItem.h"
#include "session/TestPattern.h"
#include "tests/app/WidgetTestSupport.h"

namespace camclient::multiscreen::testing {

const std::vector<LiveCamera>& liveCameras() {
  // The order matters: allColours() takes a camera's index here as its tile number.
  static const std::vector<LiveCamera> cameras = {
      {"QUAD-000001-AAAAA", QColor(255, 0, 0)},
      {"QUAD-000002-BBBBB", QColor(0, 255, 0)},
      {"QUAD-000003-CCCCC", QColor(0, 0, 255)},
      {"QUAD-000004-DDDDD", QColor(255, 255, 255)},
  };
  return cameras;
}

std::vector<sessiontest::TestCamera> quadCameras() {
  std::vector<sessiontest::TestCamera> planned;
  int n = 0;
  for (const auto& camera : liveCameras()) {
    // Eight characters and the terminator fit easily; red, for example, becomes 0xFF0000.
    char colour[16];
    std::snprintf(colour, sizeof colour, "0x%02X%02X%02X", camera.colour.red(),
                  camera.colour.green(), camera.colour.blue());
    planned.push_back(
        {.did = camera.did,
         .cloudKey = "ak-quad-" + std::to_string(++n),
         .width = 320,
         .height = 240,
         .videoFilter = std::string("drawbox=x=0:y=0:w=iw:h=ih:color=") + colour + ":t=fill"});
  }
  return planned;
}

std::size_t positionIn(const CameraSelectionVC& editor, const std::string& did) {
  for (std::size_t n = 0; n < editor.cameraList().size(); ++n)
    if (editor.cameraList()[n].cameraID == did) return n;
  return editor.cameraList().size();
}

// A click toggles the choice, so the wait is for a change from the state before it, whichever that
// was. A failed assertion returns from this function only, so callers must check HasFatalFailure()
// before they go on.
void pick(CameraSelectionVC& editor, const std::string& did) {
  const std::size_t position = positionIn(editor, did);
  ASSERT_LT(position, editor.cameraList().size()) << did;
  const bool before = editor.cameraList()[position].isSelected;
  SelectionItem* item = editor.itemAt(position);
  // An item scrolled out of sight would not get the click, so it is brought into view first.
  editor.collectionView()->ensureWidgetVisible(item);
  app::testing::clickAt(*item, item->rect().center());
  ASSERT_TRUE(
      QTest::qWaitFor([&] { return editor.cameraList()[position].isSelected != before; }, 30000))
      << did;
}

void clickDone(CameraSelectionVC& editor) {
  auto* done = editor.findChild<QWidget*>(QStringLiteral("doneButton"));
  ASSERT_NE(done, nullptr);
  app::testing::clickAt(*done, done->rect().center());
}

QColor pictureColour(const QWidget& root, const QImage& grab, const MultiScreenVC& view,
                     std::size_t n) {
  const QWidget* picture = view.playerArray()[n]->player();
  const QPoint centre = picture->mapTo(&root, picture->rect().center());
  // Widget positions are in logical pixels and the image is in device pixels: at a ratio of 2, the
  // point (100, 50) is read at (200, 100).
  return grab.pixelColor(centre * grab.devicePixelRatio());
}

bool showsColours(QWidget& root, const MultiScreenVC& view, const TileColours& expected) {
  return QTest::qWaitFor(
      [&] {
        // Grabbed anew on each poll, since frames keep arriving; all listed tiles must match
        // within the same grab.
        const QImage grab = root.grab().toImage();
        for (const auto& [n, colour] : expected)
          if (!test::closeTo(pictureColour(root, grab, view, n), colour)) return false;
        return true;
      },
      30000);
}

std::string describeTiles(QWidget& root, const MultiScreenVC& view) {
  const QImage grab = root.grab().toImage();
  std::string text;
  for (std::size_t n = 0; n < 4; ++n)
    text += " tile " + std::to_string(n) + " " + test::describe(pictureColour(root, grab, view, n));
  return text;
}

TileColours allColours() {
  TileColours all;
  for (std::size_t n = 0; n < liveCameras().size(); ++n)
    all.emplace_back(n, liveCameras()[n].colour);
  return all;
}

int commandCount(const testbed::TestbedProcess& camera, int code) {
  int count = 0;
  for (const auto& line : camera.lines()) {
    // Log lines that are not JSON parse to a discarded value, fail the object check and are not
    // counted.
    const auto event = nlohmann::json::parse(line, nullptr, false);
    if (event.is_object() && event.value("event", "") == "command" &&
        event.value("code", 0) == code)
      ++count;
  }
  return count;
}

}  // namespace camclient::multiscreen::testing
