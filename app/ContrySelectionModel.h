// One row of the country picker: a country's English name, its dialling
// code with a plus sign, its region code and whether it is the chosen one
// ("yes" / "no"). The picker's full list and its search results share these
// objects, so a choice survives a change of the search text.
#pragma once

#include <QString>

namespace camclient::app {

class ContrySelectionModel {
 public:
  // initWithCode:name: — the code becomes "+<code>", isSelected "no".
  ContrySelectionModel(long long code, const QString& name);

  QString ContryName;
  QString ContryCode;
  QString locale;
  QString isSelected = QStringLiteral("no");

  bool selected() const { return isSelected == QLatin1String("yes"); }
};

}  // namespace camclient::app
