/*
 * Builds the picker's widgets and keeps two lists of shared row objects, the full table and the
 * current search matches. Typing refills the matches and resets the list model; a click changes
 * the table's selection, which leads to loadSelection, where the yes/no flags are set and the rows
 * repainted. Confirm then reads the flags from the full list. Those flags are the lasting record
 * of the choice, because a model reset drops the table's own selection.
 */
#include "app/ContrySelectionView.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include "app/AppResources.h"
#include "app/BaseTableView.h"
#include "app/ContrySelectionCell.h"
#include "app/DKRBAnswerButton.h"
#include "app/KRButton.h"
#include "app/LocalizedStrings.h"
#include "app/NSColorHex.h"
#include "app/WidgetBackground.h"
#include "platform/log.h"

namespace camclient::app {
namespace {

// The caller gives only the horizontal alignment; vertical centring is added here. Plain text
// format keeps a name that contains markup characters from being rendered as rich text.
QLabel* makeLabel(QWidget* parent, std::uint32_t colour, int pixelSize, Qt::Alignment alignment) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);
  label->setAlignment(alignment | Qt::AlignVCenter);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, NSColorHex::colorWithRGB(colour));
  label->setPalette(palette);
  QFont font = label->font();
  font.setPixelSize(pixelSize);
  label->setFont(font);
  return label;
}

}  // namespace

// Replaces all rows inside a model reset, so attached views drop their cached indexes and
// selection. Only pointers are taken over: the row objects stay shared with the view's lists, and
// a flag set there is what data() returns next.
void ContrySelectionListModel::setRows(std::vector<std::shared_ptr<ContrySelectionModel>> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

// A valid parent would ask for the children of a row; answering 0 keeps the list flat.
int ContrySelectionListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant ContrySelectionListModel::data(const QModelIndex& index, int role) const {
  // Guards the unchecked vector access below against an invalid or outdated index.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const auto& model = *rows_[static_cast<size_t>(index.row())];
  switch (role) {
    case Qt::DisplayRole:
      return model.ContryName;
    case ContrySelectionCell::CodeRole:
      return model.ContryCode;
    case ContrySelectionCell::SelectedRole:
      return model.selected();
    // Qt's views ask for many other roles, such as fonts and tooltips; an empty variant means the
    // default.
    default:
      return {};
  }
}

void ContrySelectionListModel::refresh() {
  // With no rows the last index would be row -1, hence the check. No role list is passed, so every
  // role counts as changed, and the bold text and check mark are both redrawn.
  if (!rows_.empty()) emit dataChanged(index(0), index(rowCount() - 1));
}

ContrySelectionView::ContrySelectionView(QWidget* parent)
    : ContrySelectionView(loadCountryCodes(), parent) {}

ContrySelectionView::ContrySelectionView(std::vector<CountryCode> table, QWidget* parent)
    : QWidget(parent) {
  setObjectName(QStringLiteral("ContrySelectionView"));
  initUI(std::move(table));
}

void ContrySelectionView::initUI(std::vector<CountryCode> table) {
  setBackgroundColor(this, Qt::white);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 15, 0, 0);
  column->setSpacing(0);

  auto* heading = makeLabel(this, 0x263238, 16, Qt::AlignHCenter);
  heading->setObjectName(QStringLiteral("heading"));
  heading->setText(localizedString("login_phone_country"));
  heading->setFixedHeight(20);
  column->addWidget(heading);
  column->addSpacing(5);

  // One object is made for each table entry, in table order. Search results later hold pointers to
  // these same objects, and the copied region code is what loadSelection matches on.
  for (auto& row : table) {
    auto model = std::make_shared<ContrySelectionModel>(row.code, row.en);
    model->locale = row.locale;
    contryList.push_back(std::move(model));
  }

  // Search row: the search box with its image and field, and cancel.
  searchHolder = new QWidget(this);
  searchHolder->setObjectName(QStringLiteral("searchHolder"));
  setBackgroundColor(searchHolder, Qt::white);
  searchHolder->setFixedHeight(48);
  auto* searchRow = new QHBoxLayout(searchHolder);
  searchRow->setContentsMargins(16, 0, 10, 0);
  auto* searchBox = new QWidget(searchHolder);
  searchBox->setObjectName(QStringLiteral("searchBox"));
  setBackgroundColor(searchBox, NSColorHex::colorWithRGB(0xEDF1F2));
  searchBox->setFixedSize(224, 28);
  auto* boxRow = new QHBoxLayout(searchBox);
  boxRow->setContentsMargins(8, 3, 15, 0);
  boxRow->setSpacing(10);
  auto* searchImage = new QLabel(searchBox);
  searchImage->setFixedSize(18, 18);
  searchImage->setPixmap(appImage(QStringLiteral("search")));
  searchImage->setScaledContents(true);
  searchField = new QLineEdit(searchBox);
  searchField->setObjectName(QStringLiteral("searchField"));
  searchField->setFrame(false);
  searchField->setFixedHeight(20);
  searchField->setPlaceholderText(QStringLiteral("Search your country"));
  searchField->setStyleSheet(
      QStringLiteral("background: transparent; color: #223239; font-size: 12px;"));
  boxRow->addWidget(searchImage, 0, Qt::AlignVCenter);
  boxRow->addWidget(searchField, 1, Qt::AlignVCenter);
  cancelButton = new DKRBAnswerButton(searchHolder);
  cancelButton->setObjectName(QStringLiteral("cancelButton"));
  cancelButton->setHasBorder(false);
  cancelButton->setNoSep(true);
  cancelButton->setCanSelected(false);
  // Identical colours for the normal, hover and highlight looks make the cancel button appear as
  // constant plain text.
  cancelButton->setBackgroundNormalColor(Qt::transparent);
  cancelButton->setBackgroundHoverColor(Qt::transparent);
  cancelButton->setBackgroundHighlightColor(Qt::transparent);
  cancelButton->setNormalColor(NSColorHex::colorWithRGB(0x223239));
  cancelButton->setHoverColor(NSColorHex::colorWithRGB(0x223239));
  cancelButton->setHighlightColor(NSColorHex::colorWithRGB(0x223239));
  cancelButton->setTitleFontSize(12);
  cancelButton->setTitle(localizedString("common_cancel"));
  cancelButton->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  cancelButton->setFixedSize(50, 20);
  searchRow->addWidget(searchBox, 0, Qt::AlignVCenter);
  searchRow->addStretch(1);
  searchRow->addWidget(cancelButton, 0, Qt::AlignVCenter);
  column->addWidget(searchHolder);

  // The list, between the search row and the bottom bar.
  // One column, no header, no grid, rows 48 high; keys other than Escape
  // do nothing in it.
  tableView = new BaseTableView(this);
  tableView->setObjectName(QStringLiteral("tableView"));
  // Neither setModel nor setItemDelegate takes ownership, so the model and the delegate are made
  // children of the table and are destroyed with it.
  listModel_ = new ContrySelectionListModel(tableView);
  tableView->setModel(listModel_);
  tableView->setItemDelegate(new ContrySelectionCell(tableView));
  tableView->horizontalHeader()->hide();
  tableView->horizontalHeader()->setStretchLastSection(true);
  tableView->verticalHeader()->hide();
  tableView->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Table rows take their height from the vertical header, and in Fixed mode the delegate's
  // sizeHint is not consulted. The height therefore has to be set here, from the same constant the
  // delegate uses.
  tableView->verticalHeader()->setDefaultSectionSize(ContrySelectionCell::kRowHeight);
  tableView->setShowGrid(false);
  tableView->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A click still selects a row without taking the keyboard focus, so the user can go on typing in
  // the search field.
  tableView->setFocusPolicy(Qt::NoFocus);
  tableView->setFrameShape(QFrame::NoFrame);
  tableView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tableView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  tableView->setSelectionMode(QAbstractItemView::SingleSelection);
  setBackgroundColor(tableView->viewport(), QColor::fromRgbF(0.94f, 0.95f, 0.95f));
  // The only stretching item in the column: the table takes all the height that the fixed-height
  // heading, search row and bottom bar leave.
  column->addWidget(tableView, 1);

  // Bottom bar: the chosen country's name and confirm.
  bottomView = new QWidget(this);
  bottomView->setObjectName(QStringLiteral("bottomView"));
  setBackgroundColor(bottomView, Qt::white);
  bottomView->setFixedHeight(44);
  auto* bottomRow = new QHBoxLayout(bottomView);
  bottomRow->setContentsMargins(15, 0, 16, 0);
  bottomRow->setSpacing(0);
  contryLabel = makeLabel(bottomView, 0x223239, 14, Qt::AlignLeft);
  contryLabel->setObjectName(QStringLiteral("contryLabel"));
  contryLabel->setFixedHeight(20);
  doneButton = new KRButton(bottomView);
  doneButton->setObjectName(QStringLiteral("doneButton"));
  doneButton->setCorRadis(2);
  doneButton->setBgColor(NSColorHex::mainColor());
  doneButton->setTitleColor(Qt::white);
  doneButton->setTitleFontSize(13);
  doneButton->setTitle(localizedString("common_complete"));
  doneButton->updateButtonApperaceWithState(DKRBAnswerButton::Normal);
  doneButton->setFixedSize(100, 28);
  bottomRow->addWidget(contryLabel, 1, Qt::AlignVCenter);
  bottomRow->addWidget(doneButton, 0, Qt::AlignVCenter);
  column->addWidget(bottomView);

  connect(doneButton, &QAbstractButton::clicked, this, &ContrySelectionView::doneAction);
  connect(cancelButton, &QAbstractButton::clicked, this, &ContrySelectionView::cancelAction);
  connect(searchField, &QLineEdit::textChanged, this, &ContrySelectionView::searchContryWithString);
  // The selection model exists only after setModel and belongs to that model, so this connection
  // must come later and would have to be made again if another model were set. An emptied
  // selection is ignored, which leaves the last choice in force. Single selection mode means the
  // first row is the only one.
  connect(tableView->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
    const auto rows = tableView->selectionModel()->selectedRows();
    if (!rows.isEmpty() && rows.first().row() >= 0) loadSelection(rows.first().row());
  });
  // Comes last because it needs the table, its selection model, the list model and the filled
  // contryList.
  reloadData();
}

// Matches win; otherwise an empty search field means the full list, and a non-empty one means no
// rows. With "king" typed the matches are returned, with nothing typed contryList. The null check
// covers a call before the field is created. The result is a reference to a member, so it follows
// later changes to that list.
const std::vector<std::shared_ptr<ContrySelectionModel>>& ContrySelectionView::shownList() const {
  if (!searchContryList.empty()) return searchContryList;
  if (!searchField || searchField->text().isEmpty()) return contryList;
  return empty_;  // a search without matches shows nothing
}

void ContrySelectionView::reloadData() {
  // Keeps the selection model silent while the reset clears it, so swapping the rows cannot run
  // loadSelection.
  QSignalBlocker quiet(tableView->selectionModel());
  listModel_->setRows(shownList());
}

// Matches any part of the name without regard to case, so "KING" finds "United Kingdom"; dialling
// and region codes are not searched. The old matches are cleared first, so an empty text leaves no
// matches and shownList falls back to the full list.
void ContrySelectionView::searchContryWithString(const QString& text) {
  platform::log::write(platform::log::Level::Debug, "app", "searchValue" + text.toStdString());
  searchContryList.clear();
  const QString needle = text.toLower();
  if (!needle.isEmpty()) {
    for (const auto& model : contryList) {
      if (model->ContryName.toLower().contains(needle)) searchContryList.push_back(model);
    }
  }
  reloadData();
}

// Moves the "yes" flag to the given row of the matches or, when there are none, of the full list.
// A row out of range changes nothing.
void ContrySelectionView::loadSelection(int row) {
  const bool searching = !searchContryList.empty();
  auto& list = searching ? searchContryList : contryList;
  if (row < 0 || static_cast<size_t>(row) >= list.size()) return;
  const auto chosen = list[static_cast<size_t>(row)];
  // Clearing comes before setting, since the chosen object is itself in this list. During a search
  // this reaches only the matches; an earlier choice outside them is cleared by the loop over the
  // full list below.
  for (auto& model : list) model->isSelected = QStringLiteral("no");
  chosen->isSelected = QStringLiteral("yes");
  contryLabel->setText(chosen->ContryName);
  if (searching) {
    // The same country in the full list, found by its region code (one
    // without a region code thus ends unselected).
    for (auto& model : contryList) {
      model->isSelected = QStringLiteral("no");
      if (model->locale == chosen->locale && !chosen->locale.isEmpty())
        model->isSelected = QStringLiteral("yes");
    }
  }
  // A repaint rather than a reset, so the table keeps its scroll position and selection.
  listModel_->refresh();
}

// Searches the full list, so a choice made before or during a search is found whatever is shown
// now. Without a handler or a chosen country nothing happens and the picker stays open. The
// handler runs before the picker is removed.
void ContrySelectionView::doneAction() {
  if (!didselContry) return;
  for (const auto& model : contryList) {
    if (model->selected()) {
      didselContry(model->ContryCode, model->ContryName);
      removeFromSuperview();
      return;
    }
  }
}

void ContrySelectionView::cancelAction() { removeFromSuperview(); }

// Runs inside the clicked signal of one of the picker's own buttons, so the object must outlive
// this call: deleteLater leaves the destruction to the event loop. Clearing the parent detaches
// the picker at once.
void ContrySelectionView::removeFromSuperview() {
  hide();
  setParent(nullptr);
  deleteLater();
}

}  // namespace camclient::app
