/*
 * Turns keys into screen texts through a hash filled from an embedded JSON object. Both lookups go
 * through table(), so whichever comes first triggers loadTable(). A failed load is logged and
 * leaves an empty table for the rest of the run, in which case each key comes back as its own
 * text.
 */
#include "app/LocalizedStrings.h"

#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

#include "app/AppResources.h"
#include "platform/log.h"

namespace camclient::app {
namespace {

QHash<QString, QString> loadTable() {
  initAppResources();
  QHash<QString, QString> table;
  QFile file(QStringLiteral(":/strings/en.json"));
  if (!file.open(QIODevice::ReadOnly)) {
    platform::log::write(platform::log::Level::Error, "strings", "the string table is missing");
    return table;
  }
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
  if (!document.isObject()) {
    platform::log::write(
        platform::log::Level::Error, "strings",
        "the string table is not a JSON object: " + error.errorString().toStdString());
    return table;
  }
  const QJsonObject object = document.object();
  for (auto it = object.begin(); it != object.end(); ++it) {
    // Values that are not strings are left out, so their keys behave like absent ones.
    if (it.value().isString()) table.insert(it.key(), it.value().toString());
  }
  return table;
}

// Read once on first use (on the main thread, like every caller) and kept.
const QHash<QString, QString>& table() {
  static const QHash<QString, QString> strings = loadTable();
  return strings;
}

}  // namespace

QString localizedString(const char* key) {
  const QString name = QString::fromUtf8(key);
  return table().value(name, name);
}

bool hasLocalizedString(const QString& key) { return table().contains(key); }

}  // namespace camclient::app
