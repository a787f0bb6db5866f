/*
 * Builds a column of two equally styled buttons and turns each click into a call of a block
 * supplied from outside. The constructor makes the connections once, while the slots look up the
 * stored block at click time, so a block may be set or replaced after construction. While a block
 * is empty, its button does nothing.
 */
#include "app/localFileTypeVC.h"

#include <QVBoxLayout>

#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"

namespace camclient::app {
namespace {

constexpr QSize kButtonSize{120, 32};

// The parent owns the button, so callers keep a plain pointer and must not delete it.
KRButton* makeButton(const QString& name, const QString& title, QWidget* parent) {
  auto* button = new KRButton(parent);
  button->setObjectName(name);
  button->setFixedSize(kButtonSize);
  button->setCorRadis(2);
  button->setBgColor(Qt::white);
  button->setTitleColor(NSColorHex::colorWithRGB(HouseColor::kDarkText));
  button->setTitleFontSize(13);
  button->setNoSep(true);
  button->setTitle(title);
  button->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  return button;
}

}  // namespace

localFileTypeVC::localFileTypeVC(QWidget* parent) : QWidget(parent) {
  pictureBtn_ = makeButton("pictureBtn", localizedString("local_pictures"), this);
  moviesBtn_ = makeButton("moviesBtn", localizedString("local_movies"), this);
  connect(pictureBtn_, &QAbstractButton::clicked, this, &localFileTypeVC::PictureAction);
  connect(moviesBtn_, &QAbstractButton::clicked, this, &localFileTypeVC::MoviresAction);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(4);
  layout->addWidget(pictureBtn_);
  layout->addWidget(moviesBtn_);
}

void localFileTypeVC::PictureAction() {
  if (picture_) picture_();
}

void localFileTypeVC::MoviresAction() {
  if (movies_) movies_();
}

}  // namespace camclient::app
