// One selectable stream quality: the label shown and the number sent to the camera.
#pragma once

#include <string>

namespace camclient::session {

struct QualityOptionModel {
  std::string quality;
  std::string number;
};

}  // namespace camclient::session
