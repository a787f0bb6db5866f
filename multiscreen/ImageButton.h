// The borderless image buttons of the multi-screen bars: clear background,
// one image, no selected state.
#pragma once

#include "app/KRButton.h"

namespace camclient::multiscreen {

app::KRButton* makeImageButton(QWidget* parent, const char* objectName, const char* image,
                               int side);

}  // namespace camclient::multiscreen
