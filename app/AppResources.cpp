/*
 * Serves images and animations from the resources linked into the program. Both lookups register
 * the resources first, since a static library's resources are not reliably registered by
 * themselves, so callers need no set-up order.
 */
#include "app/AppResources.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QSvgRenderer>

#include "platform/log.h"

// Q_INIT_RESOURCE must be used outside any namespace.
static void registerCompiledResources() { Q_INIT_RESOURCE(resources); }

namespace camclient::app {

// The static's initialiser runs on the first call alone, and C++ makes that hold across threads
// too.
void initAppResources() {
  static const bool once = [] {
    registerCompiledResources();
    return true;
  }();
  (void)once;
}

QPixmap appImage(const QString& name) {
  initAppResources();
  const QString path = QStringLiteral(":/images/%1.svg").arg(name);
  QSvgRenderer renderer(path);
  if (!renderer.isValid()) {
    platform::log::write(platform::log::Level::Warning, "resources",
                         "no image resource named " + name.toStdString());
    return {};
  }
  const qreal ratio = qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
  const QSize size = renderer.defaultSize();
  // The pixmap is sized in device pixels: a 24x24 image at ratio 2 gets 48x48, and setting the
  // ratio below makes it lay out as 24x24 again.
  QPixmap pixmap(size * ratio);
  pixmap.fill(Qt::transparent);
  {
    QPainter painter(&pixmap);
    renderer.render(&painter);
  }
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

std::optional<QByteArray> animationResource(const QString& name) {
  initAppResources();
  const QString file = name.endsWith(QLatin1String(".json")) ? name : name + QLatin1String(".json");
  QFile resource(QStringLiteral(":/animations/") + file);
  if (!resource.open(QIODevice::ReadOnly)) return std::nullopt;
  return resource.readAll();
}

}  // namespace camclient::app
