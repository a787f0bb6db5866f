#include "session/MainQueueBridge.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "platform/dispatch.h"

namespace camclient::session {

void installMainQueueBridge() {
  QPointer<QCoreApplication> app = QCoreApplication::instance();
  platform::mainQueue().setWakeUpHandler([app] {
    // Called on the queuing thread: only schedule the drain, never run tasks.
    if (app)
      QMetaObject::invokeMethod(
          app.data(), [] { platform::mainQueue().drain(); }, Qt::QueuedConnection);
  });
  // Tasks queued before the bridge existed.
  QMetaObject::invokeMethod(
      app.data(), [] { platform::mainQueue().drain(); }, Qt::QueuedConnection);
}

void removeMainQueueBridge() { platform::mainQueue().setWakeUpHandler(nullptr); }

}  // namespace camclient::session
