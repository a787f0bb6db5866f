#include "home/CellListView.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace camclient::home {

CellListDelegate::CellListDelegate(CellFactory factory, CellConfigure configure, QObject* parent)
    : QStyledItemDelegate(parent),
      factory_(std::move(factory)),
      configure_(std::move(configure)),
      prototype_(factory_(nullptr)) {
  prototype_->setAttribute(Qt::WA_DontShowOnScreen);
}

CellListDelegate::~CellListDelegate() = default;

QWidget& CellListDelegate::cellFor(const QModelIndex& index) const {
  configure_(*prototype_, index);
  return *prototype_;
}

void CellListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                             const QModelIndex& index) const {
  // The selected row's live cell covers it: painting it too would only start
  // the prototype's animation.
  if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
      view && view->indexWidget(index)) {
    return;
  }
  QWidget& cell = cellFor(index);
  if (cell.size() != option.rect.size()) cell.resize(option.rect.size());
  // Drawn through a picture of the row: rendering the cell straight into the
  // view's painter placed its parts off by the view's own offset.
  const qreal ratio = option.widget ? option.widget->devicePixelRatioF() : 1.0;
  QPixmap row(option.rect.size() * ratio);
  row.setDevicePixelRatio(ratio);
  row.fill(Qt::transparent);
  cell.render(&row, QPoint(), QRegion(), QWidget::DrawChildren);
  painter->drawPixmap(option.rect.topLeft(), row);
}

QSize CellListDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
  return prototype_->sizeHint();
}

CellListView::CellListView(CellFactory factory, CellConfigure configure, int selectedRole,
                           QWidget* parent)
    : QListView(parent), selectedRole_(selectedRole) {
  delegate_ = new CellListDelegate(std::move(factory), std::move(configure), this);
  setItemDelegate(delegate_);
  setUniformItemSizes(true);
  setSelectionMode(QAbstractItemView::NoSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setFrameShape(QFrame::NoFrame);
  setHorizontalScrollBarPolicy(
      Qt::ScrollBarAlwaysOff);  // rows have the fixed width the host gives the column
  setEditTriggers(QAbstractItemView::NoEditTriggers);
}

void CellListView::setModel(QAbstractItemModel* model) {
  if (this->model()) disconnect(this->model(), nullptr, this, nullptr);
  QListView::setModel(model);
  selected_ = QPersistentModelIndex();
  if (!model) return;
  connect(model, &QAbstractItemModel::modelReset, this, &CellListView::placeSelectedCell);
  connect(model, &QAbstractItemModel::rowsInserted, this, &CellListView::placeSelectedCell);
  connect(model, &QAbstractItemModel::rowsRemoved, this, &CellListView::placeSelectedCell);
  // A changed row may be the newly selected one, or the selected one shown anew.
  connect(model, &QAbstractItemModel::dataChanged, this, &CellListView::placeSelectedCell);
  placeSelectedCell();
}

QWidget* CellListView::selectedCell() const {
  return selected_.isValid() ? indexWidget(selected_) : nullptr;
}

void CellListView::placeSelectedCell() {
  QModelIndex found;
  for (int row = 0; model() && row < model()->rowCount(); ++row) {
    const QModelIndex index = model()->index(row, 0);
    if (index.data(selectedRole_).toBool()) {
      found = index;
      break;
    }
  }
  if (found == QModelIndex(selected_) && selectedCell()) {
    delegate_->configure()(*selectedCell(), found);
    return;
  }
  if (selected_.isValid()) setIndexWidget(selected_, nullptr);  // the view deletes the old cell
  selected_ = QPersistentModelIndex(found);
  if (!found.isValid()) return;
  QWidget* cell = delegate_->factory()(viewport());
  // Inside the viewport a widget would take the viewport's Base role, and its
  // labels would paint with the Text colour instead of their own WindowText.
  // The live cell paints as the painted rows do.
  cell->setBackgroundRole(QPalette::Window);
  cell->setForegroundRole(QPalette::WindowText);
  delegate_->configure()(*cell, found);
  setIndexWidget(found, cell);
}

void CellListView::contextMenuEvent(QContextMenuEvent* event) {
  const QModelIndex index = indexAt(viewport()->mapFromGlobal(event->globalPos()));
  if (!index.isValid()) return;
  showRowMenu(delegate_->cellFor(index), event->globalPos());
}

void CellListView::mouseReleaseEvent(QMouseEvent* event) {
  // A button of a painted row takes the click as a live row's button would:
  // the row itself is not clicked (deleting a row never selects it first).
  if (QAbstractButton* button = paintedButtonAt(*event)) {
    event->accept();
    button->click();
    return;
  }
  QListView::mouseReleaseEvent(event);
}

QAbstractButton* CellListView::paintedButtonAt(const QMouseEvent& event) const {
  if (event.button() != Qt::LeftButton) return nullptr;
  const QPoint at = event.position().toPoint();
  const QModelIndex index = indexAt(at);
  if (!index.isValid() || indexWidget(index)) return nullptr;  // a live cell takes its own clicks
  QWidget& cell = delegate_->cellFor(index);
  const QPoint inCell = at - visualRect(index).topLeft();
  for (auto* button : cell.findChildren<QAbstractButton*>()) {
    if (!button->isVisibleTo(&cell) || !button->isEnabled()) continue;
    if (QRect(button->mapTo(&cell, QPoint(0, 0)), button->size()).contains(inCell)) return button;
  }
  return nullptr;
}

void CellListView::showRowMenu(QWidget&, const QPoint&) {}

}  // namespace camclient::home
