#include "home/QuadScreenView.h"

namespace camclient::home {
namespace {

// The one maker of the process, set once at start-up by the layer that
// holds the view.
QuadScreenViewMaker& registeredMaker() {
  static QuadScreenViewMaker maker;
  return maker;
}

}  // namespace

void setQuadScreenViewMaker(QuadScreenViewMaker maker) { registeredMaker() = std::move(maker); }

QuadScreenView* makeQuadScreenView(QWidget* parent) {
  const auto& maker = registeredMaker();
  return maker ? maker(parent) : nullptr;
}

}  // namespace camclient::home
