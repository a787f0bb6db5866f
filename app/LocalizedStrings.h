// The application's own texts by localised key, from the English string table
// resources/strings/en.json (compiled in; see AppResources.h).
#pragma once

#include <QString>

namespace camclient::app {

// The text of the key. A key the table does not hold gives the key itself, as
// the platform's lookup with an empty default does, so a gap shows on screen.
QString localizedString(const char* key);

// Whether the table holds a text for the key (for the table's own checks).
bool hasLocalizedString(const QString& key);

}  // namespace camclient::app
