/*
 * Turns the bundled JSON table into rows for the picker, in file order. Errors are handled at two
 * levels: a table that cannot be opened or has the wrong shape is logged and gives an empty list,
 * while a single bad entry is dropped without a log line and the rest are kept.
 */
#include "app/CountryCodes.h"

#include <QFile>
#include <charconv>
#include <nlohmann/json.hpp>

#include "app/AppResources.h"
#include "platform/log.h"

namespace camclient::app {
namespace {

// Accepts an integer, or a text that is a whole number from end to end. "44" gives 44; "+44", "
// 44", "44x" and an empty text give nothing, since from_chars skips no blanks or plus sign and the
// end check refuses leftovers. A number with a fraction is refused too.
std::optional<long long> codeOf(const nlohmann::json& value) {
  if (value.is_number_integer()) return value.get<long long>();
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  long long code = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return code;
}

}  // namespace

std::vector<CountryCode> parseCountryCodes(const QByteArray& json) {
  // The last argument turns exceptions off: malformed text gives a discarded value, which is not
  // an object and so ends in the check below.
  const auto root = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (!root.is_object()) {
    platform::log::write(platform::log::Level::Warning, "app",
                         "the dialling-code table is not a JSON object");
    return {};
  }
  const auto list = root.find("countrycodes");
  if (list == root.end() || !list->is_array()) {
    platform::log::write(platform::log::Level::Warning, "app",
                         "the dialling-code table has no \"countrycodes\" list");
    return {};
  }
  std::vector<CountryCode> out;
  for (const auto& entry : *list) {
    if (!entry.is_object()) continue;
    const auto code = entry.contains("code") ? codeOf(entry["code"]) : std::nullopt;
    const auto name = entry.find("en");
    // Zero is kept and negative codes are dropped. A missing region code does not drop the entry;
    // its locale just stays empty.
    if (!code || *code < 0 || name == entry.end() || !name->is_string()) continue;
    CountryCode row;
    row.code = *code;
    row.en = QString::fromStdString(name->get<std::string>());
    if (const auto locale = entry.find("locale"); locale != entry.end() && locale->is_string()) {
      row.locale = QString::fromStdString(locale->get<std::string>());
    }
    out.push_back(std::move(row));
  }
  return out;
}

std::vector<CountryCode> loadCountryCodes() {
  initAppResources();
  QFile file(QStringLiteral(":/countrycode.json"));
  if (!file.open(QIODevice::ReadOnly)) {
    platform::log::write(platform::log::Level::Warning, "app",
                         "the dialling-code table is missing");
    return {};
  }
  return parseCountryCodes(file.readAll());
}

}  // namespace camclient::app
