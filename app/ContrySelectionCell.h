// Draws one row of the country picker: the name on the left, the dialling
// code and, for the chosen country, a check mark on the right; the chosen
// row's texts are bold. Rows are 48 high.
#pragma once

#include <QStyledItemDelegate>

namespace camclient::app {

class ContrySelectionCell : public QStyledItemDelegate {
  Q_OBJECT
 public:
  // Item data roles the picker's list model answers besides the name.
  enum Role { CodeRole = Qt::UserRole + 1, SelectedRole };
  static constexpr int kRowHeight = 48;

  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace camclient::app
