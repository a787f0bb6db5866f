// Saving pictures by extension, the cover fits and joining, on real files and
// real QImages.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QWidget>
#include <filesystem>
#include <fstream>
#include <string>

#include "fixtures/system/FolderListing.h"
#include "fixtures/system/TempDir.h"
#include "session/UZImage.h"

namespace fs = std::filesystem;
using camclient::session::UZImage;

namespace {

// A file that can't be opened reads as empty, which then fails both signature checks below.
QByteArray fileBytes(const fs::path& path) {
  QFile file(QString::fromStdString(path.string()));
  if (!file.open(QIODevice::ReadOnly)) return {};
  return file.readAll();
}

bool isJpeg(const QByteArray& data) { return data.startsWith("\xFF\xD8\xFF"); }
bool isPng(const QByteArray& data) { return data.startsWith("\x89PNG\r\n\x1A\n"); }

// Vertical bands of colour, left to right, each `widths[i]` wide.
QImage bands(const std::vector<std::pair<int, QColor>>& widths, int height) {
  int total = 0;
  for (const auto& band : widths) total += band.first;
  QImage image(total, height, QImage::Format_RGB32);
  QPainter painter(&image);
  int x = 0;
  for (const auto& [width, colour] : widths) {
    painter.fillRect(x, 0, width, height, colour);
    x += width;
  }
  return image;
}

// Red covers columns 0 to 49, green 50 to 149 and blue 150 to 199, so the centred 100 x 100 square
// is wholly green. The fit tests rely on that.
QImage pattern() { return bands({{50, Qt::red}, {100, Qt::green}, {50, Qt::blue}}, 100); }

// Leaves room for small scaling differences. Alpha counts too, so a transparent pixel doesn't
// match an opaque colour.
bool near(QColor a, QColor b) {
  return std::abs(a.red() - b.red()) < 8 && std::abs(a.green() - b.green()) < 8 &&
         std::abs(a.blue() - b.blue()) < 8 && std::abs(a.alpha() - b.alpha()) < 8;
}

TEST(UZImageSave, FormatFollowsTheExtensionWithoutCase) {
  fixtures::TempDir temp;
  const QImage image = pattern();
  // The same picture encoded directly at quality 85. Comparing whole files with it below pins the
  // quality as well as the format.
  QByteArray expectedJpeg;
  QBuffer buffer(&expectedJpeg);
  buffer.open(QIODevice::WriteOnly);
  ASSERT_TRUE(image.save(&buffer, "JPG", 85));

  struct Case {
    const char* name;
    bool jpeg;
  };
  // Only the last extension counts, so "g.jpg.png" is PNG, and it must match as a whole, so
  // "h.xjpg" is PNG too. A name without an extension also gives PNG.
  for (const auto& c :
       {Case{"a.jpg", true}, Case{"b.JPG", true}, Case{"c.jpeg", true}, Case{"d.JpEg", true},
        Case{"e.png", false}, Case{"f", false}, Case{"g.jpg.png", false}, Case{"h.xjpg", false}}) {
    SCOPED_TRACE(c.name);
    const fs::path path = temp.path() / c.name;
    ASSERT_TRUE(UZImage::saveImage_fileName(image, path.string()));
    const QByteArray data = fileBytes(path);
    EXPECT_EQ(isJpeg(data), c.jpeg);
    EXPECT_EQ(isPng(data), !c.jpeg);
    if (c.jpeg) {
      EXPECT_EQ(data, expectedJpeg) << "JPEG at quality 85";
    }
    // Decoding the file shows that a readable picture follows the signature.
    EXPECT_EQ(QImage::fromData(data).size(), image.size());
  }
  // A name with a leading dot is taken as a leftover of the save; no case above uses one.
  for (const auto& name : fixtures::namesIn(temp.path())) {
    EXPECT_NE(name.front(), '.') << "a temporary file is left";
  }
}

TEST(UZImageSave, FailuresReportFalseAndKeepTheOldFile) {
  fixtures::TempDir temp;
  const fs::path path = temp.path() / "cover.jpg";
  // The unnamed stream is closed at the end of this statement, so the old content is on disk
  // before the saves are tried.
  std::ofstream(path) << "old cover";

  EXPECT_FALSE(UZImage::saveImage_fileName(QImage(), path.string()));
  // The parent folder doesn't exist, and the save must fail rather than create it.
  EXPECT_FALSE(UZImage::saveImage_fileName(pattern(), (temp.path() / "no/folder/x.png").string()));

  // A write that stops part way, as on a full disk: the file-size limit makes
  // the write fail with EFBIG (its signal ignored) once 1 KiB is written.
  QImage big(800, 800, QImage::Format_RGB32);
  // Colours that change from pixel to pixel keep the encoded file far above the 1 KiB limit set
  // below, so the write has to run into it.
  for (int y = 0; y < big.height(); ++y) {
    for (int x = 0; x < big.width(); ++x)
      big.setPixel(x, y, qRgb(x * 7 % 256, y * 13 % 256, (x ^ y) % 256));
  }
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // The default action of SIGXFSZ ends the process, so it has to be ignored before the limit is
  // lowered.
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays as it was, which lets the process raise
  // the soft one again afterwards.
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The result is kept and checked only after the limit and the handler are restored, because the
  // limit holds for the whole process, including any file the test output goes to.
  const bool saved_ok = UZImage::saveImage_fileName(big, path.string());
  setrlimit(RLIMIT_FSIZE, &saved);
  ::signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(saved_ok);
  // The old cover must survive the failed write byte for byte.
  EXPECT_EQ(fileBytes(path), QByteArray("old cover"));
  EXPECT_EQ(fixtures::namesIn(temp.path()), std::vector<std::string>{"cover.jpg"})
      << "the partial temporary file is removed";
}

TEST(UZImageFit, CoverFitsCropAroundTheCentre) {
  const QImage wide = pattern();                                  // 200 x 100: red | green | blue
  const QImage tall = wide.transformed(QTransform().rotate(90));  // 100 x 200
  // Both functions are held to the same results, so a change to one that alters its crop shows up
  // here.
  for (auto fit : {&UZImage::resizeImage1_forSize, &UZImage::resizeImage2_forSize}) {
    for (const QImage& source : {wide, tall}) {
      const QImage cover = fit(source, 100, 100);
      ASSERT_EQ(cover.size(), QSize(100, 100));
      // Points near the corners show that no red or blue edge is left in. For the wide source
      // columns 50 to 149 remain; for the turned one, the same range of rows.
      for (QPoint p :
           {QPoint(2, 2), QPoint(97, 2), QPoint(50, 50), QPoint(2, 97), QPoint(97, 97)}) {
        EXPECT_TRUE(near(cover.pixelColor(p), Qt::green)) << p.x() << "," << p.y();
      }
    }
    // Scaled up: 200 x 100 onto 400 x 400 keeps the middle half of the width.
    const QImage up = fit(wide, 400, 400);
    // The height sets the scale of 4, so the picture becomes 800 x 400 and 200 columns are cut
    // from each side. Column 3 then comes from source column 50, just inside the green band.
    ASSERT_EQ(up.size(), QSize(400, 400));
    EXPECT_TRUE(near(up.pixelColor(3, 200), Qt::green));
    EXPECT_TRUE(near(up.pixelColor(396, 200), Qt::green));
    // The same size draws the picture unchanged.
    const QImage same = fit(wide, 200, 100);
    // Red and blue are both still there, so nothing was cropped when the shapes match.
    EXPECT_TRUE(near(same.pixelColor(10, 50), Qt::red));
    EXPECT_TRUE(near(same.pixelColor(190, 50), Qt::blue));
    // Nothing to fit: no picture, no crash.
    EXPECT_TRUE(fit(QImage(), 100, 100).isNull());
    // A null source, or a target side of zero or less, gives a null image.
    EXPECT_TRUE(fit(QImage(0, 10, QImage::Format_RGB32), 100, 100).isNull());
    EXPECT_TRUE(fit(wide, 0, 100).isNull());
    EXPECT_TRUE(fit(wide, 100, -1).isNull());
  }
  // This one stretches instead of cropping: 200 columns squeeze into 20, leaving red in columns 0
  // to 4 and blue in 15 to 19.
  const QImage stretched = UZImage::resizeImage_forSize(wide, QSize(20, 40));
  ASSERT_EQ(stretched.size(), QSize(20, 40));
  EXPECT_TRUE(near(stretched.pixelColor(1, 20), Qt::red));
  EXPECT_TRUE(near(stretched.pixelColor(18, 20), Qt::blue));
  EXPECT_TRUE(UZImage::resizeImage_forSize(QImage(), QSize(5, 5)).isNull());
}

TEST(UZImageFit, RowCoverFitTakesAWholePixelPartAroundTheCentre) {
  struct Case {
    QSize source, target;
    QRect part;
  };
  // The side that limits the scale is kept whole and the other is cut down to whole pixels. In the
  // first case 86 * 640 / 213 = 258.4 gives 258 rows, starting at (360 - 258) / 2 = 51. In the
  // last, 42 * 100 / 98 = 42.86 gives 42, so the size is truncated and not rounded.
  const Case cases[] = {
      {{640, 360}, {213, 86}, {0, 51, 640, 258}},   // wider target: full width, rows cropped
      {{200, 100}, {100, 100}, {50, 0, 100, 100}},  // square target: full height, columns cropped
      {{100, 100}, {50, 50}, {0, 0, 100, 100}},     // same shape: the whole picture
      {{100, 400}, {98, 42}, {0, 179, 100, 42}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(UZImage::coverCropRect(c.source, c.target), c.part)
        << c.source.width() << "x" << c.source.height();
  }
  // Only the part is drawn: 51 red rows above and below a green middle.
  QImage source(640, 360, QImage::Format_RGB32);
  source.fill(Qt::red);
  // The unnamed painter ends with this statement, so the drawing is finished before the picture is
  // read.
  QPainter(&source).fillRect(0, 51, 640, 258, Qt::green);
  const QImage fitted = UZImage::resizeImage_size(source, 213, 86);
  ASSERT_EQ(fitted.size(), QSize(213, 86));
  // The corners would turn reddish if the fit blended in rows from outside the part.
  for (const QPoint p :
       {QPoint(0, 0), QPoint(212, 0), QPoint(106, 43), QPoint(0, 85), QPoint(212, 85)}) {
    EXPECT_TRUE(near(fitted.pixelColor(p), Qt::green)) << p.x() << "," << p.y();
  }
  EXPECT_TRUE(UZImage::resizeImage_size(QImage(), 213, 86).isNull());
  EXPECT_TRUE(UZImage::resizeImage_size(source, 0, 86).isNull());
}

TEST(UZImageJoin, SideBySideOnTheBottomEdge) {
  QImage red(10, 20, QImage::Format_RGB32);
  red.fill(Qt::red);
  QImage blue(5, 10, QImage::Format_RGB32);
  blue.fill(Qt::blue);
  const QImage joined = UZImage::jointedImageWithImages({red, blue});
  // Widths add up, 10 + 5, and the height is that of the tallest picture. Blue therefore covers
  // columns 10 to 14 and rows 10 to 19.
  ASSERT_EQ(joined.size(), QSize(15, 20));
  EXPECT_TRUE(near(joined.pixelColor(5, 2), Qt::red));
  EXPECT_TRUE(near(joined.pixelColor(12, 15), Qt::blue));
  // Needs a result with an alpha channel, although both sources are RGB32 and have none.
  EXPECT_EQ(joined.pixelColor(12, 2).alpha(), 0) << "above the shorter picture stays clear";
  EXPECT_TRUE(UZImage::jointedImageWithImages({}).isNull());
}

TEST(UZImageCompression, JpegDataAtAFactor) {
  const QImage image = pattern();
  EXPECT_FALSE(UZImage::compressedImageDataWithImg_rate(QImage(), 0.5));
  const auto low = UZImage::compressedImageDataWithImg_rate(image, 0.1);
  const auto high = UZImage::compressedImageDataWithImg_rate(image, 1.0);
  // Both results are optional and are dereferenced below, so the test has to stop here if either
  // is empty.
  ASSERT_TRUE(low && high);
  EXPECT_TRUE(isJpeg(*low) && isJpeg(*high));
  EXPECT_LT(low->size(), high->size());

  // Empty bytes and bytes that don't decode as a picture both give no result.
  EXPECT_FALSE(UZImage::compressImgData_toAimKB(QByteArray(), 10));
  EXPECT_FALSE(UZImage::compressImgData_toAimKB(QByteArray("not a picture"), 10));
  const auto aimed = UZImage::compressImgData_toAimKB(*high, 1);
  ASSERT_TRUE(aimed);
  EXPECT_TRUE(isJpeg(*aimed));
  // Aiming at a size must not shrink the picture: it still decodes to 200 x 100.
  EXPECT_EQ(QImage::fromData(*aimed).size(), image.size());
}

TEST(UZImageView, PictureOfAWidget) {
  QWidget view;
  view.resize(60, 40);
  QPalette palette = view.palette();
  palette.setColor(QPalette::Window, Qt::magenta);
  view.setPalette(palette);
  view.setAutoFillBackground(true);
  const QImage image = UZImage::imageFromView(view);
  // The image is in device pixels: at a ratio of 2 it would be 120 x 80, so it is divided back to
  // the widget's own size.
  ASSERT_EQ(image.size() / image.devicePixelRatio(), QSize(60, 40));
  EXPECT_TRUE(near(image.pixelColor(10, 10), Qt::magenta));
}

}  // namespace
