// Four cameras of the test bed for the group tests, each playing a picture
// of one flat colour, and the steps a test takes in the group editor.
#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>
#include <string>
#include <vector>

#include "session/support/SessionTestBed.h"

namespace camclient::multiscreen {
class CameraSelectionVC;
class MultiScreenVC;
}  // namespace camclient::multiscreen

namespace camclient::multiscreen::testing {

struct LiveCamera {
  std::string did;
  QColor colour;
};

// Red, green, blue and white, in the account's order.
const std::vector<LiveCamera>& liveCameras();
// The same cameras as the test bed plans them (320 x 240, the colour filling the picture).
std::vector<sessiontest::TestCamera> quadCameras();

// Clicks the camera's item in the shown editor and waits until its choice flips.
void pick(CameraSelectionVC& editor, const std::string& did);
// The editor's position of the camera; the list's size when it is not offered.
std::size_t positionIn(const CameraSelectionVC& editor, const std::string& did);
void clickDone(CameraSelectionVC& editor);

// The colour in the middle of tile n's picture, in a grab of `root` (the
// view or a window holding it).
QColor pictureColour(const QWidget& root, const QImage& grab, const MultiScreenVC& view,
                     std::size_t n);
using TileColours = std::vector<std::pair<std::size_t, QColor>>;
// Waits (30 s) until every listed tile shows its colour.
bool showsColours(QWidget& root, const MultiScreenVC& view, const TileColours& expected);
// What every tile shows, for a failure's message.
std::string describeTiles(QWidget& root, const MultiScreenVC& view);
// Every tile with its camera's colour.
TileColours allColours();

// How many commands of that code the simulated camera logged.
int commandCount(const testbed::TestbedProcess& camera, int code);

}  // namespace camclient::multiscreen::testing
