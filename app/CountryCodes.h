// The dialling-code table, the application resource "countrycode" (JSON):
// {"countrycodes": [{"code": 44, "en": "United Kingdom", "locale": "GB"}, ...]}
// in display order. "code" is a number or a text holding one.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

namespace camclient::app {

struct CountryCode {
  long long code = 0;
  QString en;
  QString locale;
};

// The entries of a table's text, in order. Text that is not such a table
// gives an empty list (and a line in the log); entries without a usable code
// or name are left out.
std::vector<CountryCode> parseCountryCodes(const QByteArray& json);

// The application's own table (compiled in). Empty when it is missing.
std::vector<CountryCode> loadCountryCodes();

}  // namespace camclient::app
