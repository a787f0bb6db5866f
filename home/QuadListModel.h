// The rows of the group list: one QuadTableModel per group, in the order
// the host gives them, with the shown group marked.
#pragma once

#include <QAbstractListModel>
#include <vector>

#include "home/QuadTableModel.h"

namespace camclient::home {

class QuadListModel : public QAbstractListModel {
  Q_OBJECT

 public:
  enum Role { GroupRole = Qt::UserRole + 1, IsSelectedRole, GroupIdRole };

  using QAbstractListModel::QAbstractListModel;

  void setGroups(std::vector<QuadTableModelRef> groups);
  // Marks the row of that index shown (out of range: none), reloading the
  // rows whose look changes.
  void setSelectedRow(int row);
  QuadTableModelRef groupAt(int row) const;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  std::vector<QuadTableModelRef> groups_;
};

}  // namespace camclient::home

Q_DECLARE_METATYPE(camclient::home::QuadTableModelRef)
