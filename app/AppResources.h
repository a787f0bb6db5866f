// The application's compiled-in resources under the Qt resource system
// (":/images").
#pragma once

#include <QPixmap>
#include <QString>

namespace camclient::app {

// Registers the resources of the static library with Qt. Call once, after the
// application object exists, before any window is built (the entry point and
// the test main do); later calls do nothing.
void initAppResources();

// The image resource of that name (an SVG under ":/images", drawn at its own
// size for the screen's pixel ratio). A missing name gives a null pixmap and a
// warning in the log.
QPixmap appImage(const QString& name);

}  // namespace camclient::app
