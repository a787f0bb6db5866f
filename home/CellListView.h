// The item view of the main window's lists (cameras, groups): every row is
// painted by one reused cell widget given the row's data, so a list of
// hundreds of rows costs only the rows on screen; the selected row alone
// holds a live cell of its own, so its "playing" animation runs.
#pragma once

#include <QAbstractButton>
#include <QListView>
#include <QPersistentModelIndex>
#include <QStyledItemDelegate>
#include <functional>
#include <memory>

namespace camclient::home {

// Shows the row of `index` in `cell`.
using CellConfigure = std::function<void(QWidget& cell, const QModelIndex& index)>;
using CellFactory = std::function<QWidget*(QWidget* parent)>;

// Paints each row with a prototype cell configured for it.
class CellListDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  CellListDelegate(CellFactory factory, CellConfigure configure, QObject* parent = nullptr);
  ~CellListDelegate() override;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The painting cell, configured for `index`.
  QWidget& cellFor(const QModelIndex& index) const;
  const CellFactory& factory() const { return factory_; }
  const CellConfigure& configure() const { return configure_; }

 private:
  CellFactory factory_;
  CellConfigure configure_;
  std::unique_ptr<QWidget> prototype_;
};

class CellListView : public QListView {
  Q_OBJECT

 public:
  // `selectedRole`: the model's boolean role that marks the selected row.
  CellListView(CellFactory factory, CellConfigure configure, int selectedRole,
               QWidget* parent = nullptr);

  CellListDelegate* rowPainter() const { return delegate_; }
  // The live cell of the selected row; none when no row is selected.
  QWidget* selectedCell() const;

  void setModel(QAbstractItemModel* model) override;

 protected:
  void contextMenuEvent(QContextMenuEvent* event) override;
  // A click on a button of a painted row presses that button of the row.
  void mouseReleaseEvent(QMouseEvent* event) override;
  // Rows that ask for a menu get the menu of their painting cell.
  virtual void showRowMenu(QWidget& cell, const QPoint& globalPos);

 private:
  // The button of a painted row under a left-button release, if any.
  QAbstractButton* paintedButtonAt(const QMouseEvent& event) const;
  // Finds the selected row and gives it a live cell (dropping the old one).
  void placeSelectedCell();

  CellListDelegate* delegate_ = nullptr;
  int selectedRole_;
  QPersistentModelIndex selected_;
};

// A list of one kind of cell: each row gives its cell the model data of
// `ModelRole` and the host that the cells report to.
template <class Cell, class Host, class RowModel, int ModelRole, int SelectedRole>
class HostedCellListView : public CellListView {
 public:
  HostedCellListView(const char* name, QWidget* parent)
      : CellListView([](QWidget* cellParent) { return new Cell(cellParent); },
                     [this](QWidget& cell, const QModelIndex& index) {
                       auto& row = static_cast<Cell&>(cell);
                       row.setDelegate(host_);
                       row.setModel(index.data(ModelRole).template value<RowModel>());
                     },
                     SelectedRole, parent) {
    setObjectName(QString::fromLatin1(name));
  }

  // The host of every row (painted and selected alike); it must outlive
  // the list or be cleared.
  void setCellDelegate(Host* host) {
    host_ = host;
    if (auto* cell = qobject_cast<Cell*>(selectedCell())) cell->setDelegate(host);
  }
  Host* cellDelegate() const { return host_; }

 private:
  Host* host_ = nullptr;
};

}  // namespace camclient::home
