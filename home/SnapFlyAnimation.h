// After a snapshot, its picture flies from the live picture to the side
// column's local-files button and fades on the way, so the user sees where
// the file went.
#pragma once

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QWidget>

namespace camclient::home {

inline constexpr int kSnapFlyDurationMs = 800;
inline constexpr double kSnapFlyEndOpacity = 0.3;

// Starts the flight over `root` from `from` to `to` (both in root's
// coordinates). The picture is stretched to its frame on both axes. The view
// that flies is owned by `root` and removed once it has arrived; it is
// returned for the caller's tests. A null picture flies nothing (null).
QLabel* flySnapshot(QWidget* root, const QImage& picture, const QRect& from, const QRect& to);

}  // namespace camclient::home
