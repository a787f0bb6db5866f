// A four-quadrant I420 test picture (red, green / blue, white) and a check
// of a grabbed image's colour in each quadrant.
#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

namespace camclient::test {

enum class Quadrant { TopLeft, TopRight, BottomLeft, BottomRight };

// The colours of the four quadrants in the order above.
QColor quadrantColour(Quadrant quadrant);

// width x height I420 bytes of the pattern (chroma planes ceil(w/2) x ceil(h/2)).
std::vector<std::uint8_t> quadrantPattern(int width, int height);
// The same size filled with one colour (limited-range BT.601).
std::vector<std::uint8_t> solidPicture(int width, int height, QColor colour);

// The mean colour of a small square around the centre of the quadrant of
// `area` (in the image's pixels).
QColor meanColourAt(const QImage& image, const QRect& area, Quadrant quadrant);
bool closeTo(QColor actual, QColor expected, int tolerance = 60);
std::string describe(QColor colour);

}  // namespace camclient::test
