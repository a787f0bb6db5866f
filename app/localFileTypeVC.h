// The content of the side tab's local-files popover: one button that opens
// the pictures and one that opens the movies, each running its block.
#pragma once

#include <QWidget>
#include <functional>

#include "app/KRButton.h"

namespace camclient::app {

class localFileTypeVC : public QWidget {
  Q_OBJECT

 public:
  explicit localFileTypeVC(QWidget* parent = nullptr);

  void setPicture(std::function<void()> block) { picture_ = std::move(block); }
  const std::function<void()>& picture() const { return picture_; }
  void setMovies(std::function<void()> block) { movies_ = std::move(block); }
  const std::function<void()>& movies() const { return movies_; }

  // The buttons' actions: each runs its block when it is set.
  void PictureAction();
  void MoviresAction();

  KRButton* pictureBtn() const { return pictureBtn_; }
  KRButton* moviesBtn() const { return moviesBtn_; }

 private:
  std::function<void()> picture_;
  std::function<void()> movies_;
  KRButton* pictureBtn_ = nullptr;
  KRButton* moviesBtn_ = nullptr;
};

}  // namespace camclient::app
