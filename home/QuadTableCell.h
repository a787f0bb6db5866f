// One row of the group list: the group's name, its 2x2 cover and a delete
// button; the selected group's row has the main-colour name, the darkened
// cover and the looping "playing" animation. Rows are reused: every setModel
// shows the given group whole.
#pragma once

#include "app/KRButton.h"
#include "home/HomeRowCell.h"
#include "home/QuadCoverView.h"
#include "home/QuadTableModel.h"

namespace camclient::home {

// The host of the rows (the main window); the method is optional.
class QuadTableCellDelegate {
 public:
  virtual void QuadTableCellDeleAction(const std::string& groupId) { (void)groupId; }

 protected:
  ~QuadTableCellDelegate() = default;
};

class QuadTableCell : public HomeRowCell {
  Q_OBJECT

 public:
  explicit QuadTableCell(QWidget* parent = nullptr);

  void setModel(QuadTableModelRef model);
  const QuadTableModelRef& model() const { return model_; }
  // The host; it must outlive the row or be cleared.
  void setDelegate(QuadTableCellDelegate* delegate) { delegate_ = delegate; }
  QuadTableCellDelegate* delegate() const { return delegate_; }

  // The delete button: the delegate gets the group's id.
  void deleAction();

  QuadCoverView* image() const { return image_; }
  app::KRButton* deleBtn() const { return deleBtn_; }

  static QImage resizeImage_size(const QImage& image, int width, int height);

 protected:
  void layoutRow() override;

 private:
  QuadTableModelRef model_;
  QuadTableCellDelegate* delegate_ = nullptr;
  QuadCoverView* image_ = nullptr;
  app::KRButton* deleBtn_ = nullptr;
};

}  // namespace camclient::home
