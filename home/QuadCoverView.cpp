/*
 * Builds a group's cover from four image quadrants and two white lines, all child widgets. The
 * constructor creates the quadrants in slot order, setCameraList fills them with camera covers and
 * resizeEvent places them. Index n of picArray_ stands for slot n + 1, and both the filling and
 * the placing rely on that order.
 */
#include "home/QuadCoverView.h"

#include "app/NSColorHex.h"
#include "app/RoundedFillView.h"
#include "session/UZImage.h"

namespace camclient::home {

namespace {

constexpr int kLine = 1;
const char* const kQuadrantNames[] = {"topLeftCover", "topRightCover", "bottomLeftCover",
                                      "bottomRightCover"};

}  // namespace

QuadCoverView::QuadCoverView(QWidget* parent) : QWidget(parent) {
  setAutoFillBackground(false);
  horizontalLine_ = new app::RoundedFillView(Qt::white, 0, this);
  verticalLine_ = new app::RoundedFillView(Qt::white, 0, this);
  for (const char* name : kQuadrantNames) {
    auto* quadrant = new app::BaseImageView(this);
    quadrant->setObjectName(QString::fromLatin1(name));
    quadrant->setScaledContents(true);
    quadrant->setAutoFillBackground(true);
    quadrant->setPixmap(QPixmap::fromImage(CoverImages::defaultCover(kQuadrantCoverSize)));
    picArray_.append(quadrant);
  }
}

void QuadCoverView::setCameraList(const std::vector<singleCameraModel>& cameraList) {
  cameraList_ = cameraList;
  for (auto* quadrant : picArray_) {
    // Emptying all four first keeps a picture of the previous group from staying in a slot the new
    // list doesn't use.
    quadrant->clear();
    QPalette palette = quadrant->palette();
    palette.setColor(QPalette::Window, app::NSColorHex::colorWithRGB(app::HouseColor::kSeparator));
    quadrant->setPalette(palette);
  }
  for (const auto& camera : cameraList_) {
    const auto slot = camera.viewINndex();
    // Only the four slots of the grid have a quadrant.
    if (slot < singleCameraModel::kFirstSlot || slot > singleCameraModel::kLastSlot) continue;
    // Slot 3 goes to index 2, the bottom-left quadrant. When two cameras carry the same slot, the
    // later one in the list is shown.
    picArray_[int(slot - 1)]->setPixmap(
        QPixmap::fromImage(covers_.coverOfCamera(camera.cameraID(), kQuadrantCoverSize)));
  }
}

QImage QuadCoverView::resizeImage_size(const QImage& image, int width, int height) {
  return session::UZImage::resizeImage_size(image, width, height);
}

// Each quadrant fills the space between the view's edges and the two lines.
void QuadCoverView::resizeEvent(QResizeEvent*) {
  // Integer division gives an odd spare pixel to the right and bottom quadrants: width 198 gives
  // midX 98, the line at 98 and a right column of 99.
  const int midX = (width() - kLine) / 2;
  const int midY = (height() - kLine) / 2;
  horizontalLine_->setGeometry(0, midY, width(), kLine);
  verticalLine_->setGeometry(midX, 0, kLine, height());
  const int right = midX + kLine;
  const int bottom = midY + kLine;
  picArray_[0]->setGeometry(0, 0, midX, midY);
  picArray_[1]->setGeometry(right, 0, width() - right, midY);
  picArray_[2]->setGeometry(0, bottom, midX, height() - bottom);
  picArray_[3]->setGeometry(right, bottom, width() - right, height() - bottom);
}

}  // namespace camclient::home
