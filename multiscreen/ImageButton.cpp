/*
 * Makes a flat, square KRButton with a single image and starts it unselected; the caller places it
 * and connects its click, while the parent widget owns it.
 */
#include "multiscreen/ImageButton.h"

#include "app/AppResources.h"

namespace camclient::multiscreen {

app::KRButton* makeImageButton(QWidget* parent, const char* objectName, const char* image,
                               int side) {
  auto* button = new app::KRButton(parent);
  button->setObjectName(QLatin1String(objectName));
  button->setHasBorder(false);
  button->setCanSelected(false);
  button->setBgColor(Qt::transparent);
  button->setNormalImage(app::appImage(QLatin1String(image)));
  button->updateButtonApperaceWithState(0);
  button->setSelected(false);
  button->resize(side, side);
  return button;
}

}  // namespace camclient::multiscreen
