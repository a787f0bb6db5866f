/*
 * Makes I420 pictures in memory and measures the colours of an image grabbed after they were
 * drawn. Both pattern functions hand a colour-per-pixel callback to one shared filler, which
 * converts each colour to YUV and lays out the three planes. On the way back, a square of pixels
 * in one quadrant is averaged and compared with the RGB colour that went in. The expected colours
 * come from the same function that paints the pattern, so picture and check stay in step.
 */
#include "TestPattern.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace camclient::test {
namespace {

struct Yuv {
  std::uint8_t y, u, v;
};

// Rounds to nearest and clamps to a byte. White gives 16 + 0.859 * 255 = 235 for y, and its chroma
// weights cancel out to leave 128 for u and v.
Yuv toYuv(QColor c) {
  const double r = c.red(), g = c.green(), b = c.blue();
  const auto clamp = [](double x) {
    return static_cast<std::uint8_t>(std::clamp(std::lround(x), 0L, 255L));
  };
  return {clamp(16 + 0.257 * r + 0.504 * g + 0.098 * b),
          clamp(128 - 0.148 * r - 0.291 * g + 0.439 * b),
          clamp(128 + 0.439 * r - 0.368 * g - 0.071 * b)};
}

template <typename ColourAt>
std::vector<std::uint8_t> fill(int width, int height, ColourAt colourAt) {
  // Rounded up so an odd last column or row still has chroma: 321 x 241 gives planes of 161 x 121.
  const int cw = (width + 1) / 2, ch = (height + 1) / 2;
  std::vector<std::uint8_t> out(std::size_t(width) * height + 2 * std::size_t(cw) * ch);
  std::uint8_t* u = out.data() + std::size_t(width) * height;
  std::uint8_t* v = u + std::size_t(cw) * ch;
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col)
      out[std::size_t(row) * width + col] = toYuv(colourAt(col, row, width, height)).y;
  }
  for (int row = 0; row < ch; ++row) {
    for (int col = 0; col < cw; ++col) {
      // Chroma is taken from the top-left pixel of each 2 x 2 block, not averaged. With the
      // rounded-up planes the position stays inside the picture: for width 321 the last one is 160
      // * 2 = 320.
      const Yuv c = toYuv(colourAt(col * 2, row * 2, width, height));
      u[std::size_t(row) * cw + col] = c.u;
      v[std::size_t(row) * cw + col] = c.v;
    }
  }
  return out;
}

}  // namespace

QColor quadrantColour(Quadrant quadrant) {
  switch (quadrant) {
    case Quadrant::TopLeft:
      return QColor(255, 0, 0);
    case Quadrant::TopRight:
      return QColor(0, 255, 0);
    case Quadrant::BottomLeft:
      return QColor(0, 0, 255);
    case Quadrant::BottomRight:
      return QColor(255, 255, 255);
  }
  return {};
}

std::vector<std::uint8_t> quadrantPattern(int width, int height) {
  return fill(width, height, [](int x, int y, int w, int h) {
    // With an odd size the middle column or row falls to the right or bottom half: at width 321,
    // columns 160 to 320 are right.
    const bool right = x >= w / 2, bottom = y >= h / 2;
    return quadrantColour(bottom ? (right ? Quadrant::BottomRight : Quadrant::BottomLeft)
                                 : (right ? Quadrant::TopRight : Quadrant::TopLeft));
  });
}

std::vector<std::uint8_t> solidPicture(int width, int height, QColor colour) {
  return fill(width, height, [colour](int, int, int, int) { return colour; });
}

QColor meanColourAt(const QImage& image, const QRect& area, Quadrant quadrant) {
  const bool right = quadrant == Quadrant::TopRight || quadrant == Quadrant::BottomRight;
  const bool bottom = quadrant == Quadrant::BottomLeft || quadrant == Quadrant::BottomRight;
  const int cx = area.x() + area.width() * (right ? 3 : 1) / 4;
  const int cy = area.y() + area.height() * (bottom ? 3 : 1) / 4;
  // Keeps the square well away from the quadrant's edges, where scaling blends colours: an area of
  // 640 x 360 gives 22, so 45 x 45 pixels are averaged.
  const int half = std::max(1, std::min(area.width(), area.height()) / 16);
  long r = 0, g = 0, b = 0, n = 0;
  for (int y = cy - half; y <= cy + half; ++y) {
    for (int x = cx - half; x <= cx + half; ++x) {
      if (!image.valid(x, y)) continue;
      const QColor c = image.pixelColor(x, y);
      r += c.red();
      g += c.green();
      b += c.blue();
      ++n;
    }
  }
  // When the square lies wholly outside the image, an invalid colour is returned instead of
  // dividing by zero.
  if (n == 0) return {};
  return QColor(int(r / n), int(g / n), int(b / n));
}

// Each channel must be within the tolerance by itself; alpha is not compared.
bool closeTo(QColor actual, QColor expected, int tolerance) {
  return std::abs(actual.red() - expected.red()) <= tolerance &&
         std::abs(actual.green() - expected.green()) <= tolerance &&
         std::abs(actual.blue() - expected.blue()) <= tolerance;
}

std::string describe(QColor colour) {
  return "rgb(" + std::to_string(colour.red()) + "," + std::to_string(colour.green()) + "," +
         std::to_string(colour.blue()) + ")";
}

}  // namespace camclient::test
