/*
 * Paints a whole row from three item roles and keeps no state of its own, so a dataChanged signal
 * from the list model is enough to show a new choice. The base paint is not called, which keeps
 * the style's selection highlight out of the row.
 */
#include "app/ContrySelectionCell.h"

#include <QPainter>

#include "app/AppResources.h"
#include "app/NSColorHex.h"

namespace camclient::app {

void ContrySelectionCell::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
  const QRect box = option.rect;
  const bool selected = index.data(SelectedRole).toBool();
  painter->save();
  painter->fillRect(box, Qt::white);
  QFont font = option.font;
  font.setPixelSize(14);
  font.setBold(selected);
  painter->setFont(font);
  const int middle = box.top() + box.height() / 2;
  painter->setPen(NSColorHex::colorWithRGB(0x223239));
  painter->drawText(QRect(box.left() + 20, middle - 10, 190, 20), Qt::AlignLeft | Qt::AlignVCenter,
                    index.data(Qt::DisplayRole).toString());
  painter->setPen(NSColorHex::colorWithRGB(0x5C737B));
  // The code's box ends 50 px short of the right edge in chosen and plain rows alike, so codes
  // line up down the list. The check mark fits in that gap, starting 34 px from the edge.
  painter->drawText(QRect(box.right() - 50 - 60, middle - 10, 60, 20),
                    Qt::AlignRight | Qt::AlignVCenter, index.data(CodeRole).toString());
  if (selected) {
    const QPixmap check = appImage(QStringLiteral("icon_selected"));
    painter->drawPixmap(QRect(box.right() - 16 - 18, middle - 9, 18, 18), check);
  }
  painter->restore();
}

QSize ContrySelectionCell::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
  return {option.rect.width(), kRowHeight};
}

}  // namespace camclient::app
