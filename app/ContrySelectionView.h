// The country picker laid over the login window: a heading, a search row, the
// list of every country of the dialling-code table, and a bottom bar with the
// chosen country's name and a confirm button. Confirm hands the dialling code
// ("+44") and the English name to didselContry and removes the picker;
// cancel only removes it.
#pragma once

#include <QAbstractListModel>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "app/ContrySelectionModel.h"
#include "app/CountryCodes.h"

class QLabel;
class QLineEdit;

namespace camclient::app {

class BaseTableView;
class DKRBAnswerButton;
class KRButton;

// The rows the picker shows now.
class ContrySelectionListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  using QAbstractListModel::QAbstractListModel;
  void setRows(std::vector<std::shared_ptr<ContrySelectionModel>> rows);
  const std::shared_ptr<ContrySelectionModel>& row(int index) const {
    return rows_.at(static_cast<size_t>(index));
  }
  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  // Rows whose selected flag changed: redraw them.
  void refresh();

 private:
  std::vector<std::shared_ptr<ContrySelectionModel>> rows_;
};

class ContrySelectionView : public QWidget {
  Q_OBJECT
 public:
  using Completion = std::function<void(const QString& code, const QString& name)>;

  // Reads the application's dialling-code table.
  explicit ContrySelectionView(QWidget* parent = nullptr);
  // The same over a given table (tests).
  ContrySelectionView(std::vector<CountryCode> table, QWidget* parent);

  void setDidselContry(Completion completion) { didselContry = std::move(completion); }

  void doneAction();
  void cancelAction();
  void searchContryWithString(const QString& text);
  void loadSelection(int row);
  // The models the list shows now.
  const std::vector<std::shared_ptr<ContrySelectionModel>>& shownList() const;

  Completion didselContry;
  std::vector<std::shared_ptr<ContrySelectionModel>> contryList;
  std::vector<std::shared_ptr<ContrySelectionModel>> searchContryList;
  BaseTableView* tableView = nullptr;
  QWidget* searchHolder = nullptr;
  QLineEdit* searchField = nullptr;
  QWidget* bottomView = nullptr;
  QLabel* contryLabel = nullptr;
  KRButton* doneButton = nullptr;
  DKRBAnswerButton* cancelButton = nullptr;

 private:
  void initUI(std::vector<CountryCode> table);
  void reloadData();
  void removeFromSuperview();

  ContrySelectionListModel* listModel_ = nullptr;
  std::vector<std::shared_ptr<ContrySelectionModel>> empty_;
};

}  // namespace camclient::app
