// The application's compiled-in resources: images, animation files and the
// string table under the Qt resource system (":/images", ":/animations",
// ":/strings").
#pragma once

#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <optional>

namespace camclient::app {

// Registers the resources of the static library with Qt. The entry point calls
// it once at start; the lookups below call it too, so a test or tool that
// builds views directly needs nothing more. Later calls do nothing.
void initAppResources();

// The image resource of that name (an SVG under ":/images", drawn at its own
// size for the screen's pixel ratio). A missing name gives a null pixmap and a
// warning in the log.
QPixmap appImage(const QString& name);

// The content of the animation resource of that name; the ".json" extension
// may be given or left out. Nothing when there is no such resource.
std::optional<QByteArray> animationResource(const QString& name);

}  // namespace camclient::app
