/*
 * Builds a small BaseWindow with a white, empty KRBaseVC that carries the object name KRHomeVC,
 * and passes both to the controller it returns.
 */
#include "app/PlaceholderMainWindow.h"

#include "app/BaseWindow.h"
#include "app/KRBaseVC.h"
#include "app/KRMainWindowController.h"
#include "app/WidgetBackground.h"

namespace camclient::app {

std::unique_ptr<KRMainWindowController> makePlaceholderMainWindow() {
  auto window = std::make_unique<BaseWindow>();
  window->resize(400, 200);
  auto* content = new KRBaseVC();
  content->setObjectName(QStringLiteral("KRHomeVC"));
  setBackgroundColor(content, Qt::white);
  return std::make_unique<KRMainWindowController>(std::move(window), content);
}

}  // namespace camclient::app
