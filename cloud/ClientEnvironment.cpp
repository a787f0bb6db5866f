/*
 * Gathers facts about the running machine from the locale variables, the C library and the
 * system's host name. The language functions read variables through a lookup passed in, so a
 * caller can supply its own values in place of the process environment. Both pick the locale the
 * same way and turn it into a tag. Nothing is cached, so a change shows at the next call.
 */
#include "cloud/ClientEnvironment.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string_view>

namespace camclient::cloud {
namespace {

// "en_US.UTF-8@euro" -> "en-US"; "" for locales that name no language.
std::string languageTag(std::string_view locale) {
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string tag(locale);
  std::replace(tag.begin(), tag.end(), '_', '-');
  return tag;
}

// The first variable that is set and not empty wins, so an empty LC_ALL falls through to
// LC_MESSAGES. The view points into the lookup's text and must not outlive it.
std::string_view currentLocale(const EnvironmentLookup& env) {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = env(name);
    if (value && *value) return value;
  }
  return {};
}

}  // namespace

EnvironmentLookup processEnvironment() {
  return [](const char* name) -> const char* { return std::getenv(name); };
}

std::vector<std::string> preferredLanguages(const EnvironmentLookup& env) {
  std::vector<std::string> languages;
  auto add = [&](std::string_view locale) {
    std::string tag = languageTag(locale);
    // Duplicates are dropped after conversion and the first place is kept: "de:en_US:de" gives
    // "de", "en-US".
    if (!tag.empty() && std::find(languages.begin(), languages.end(), tag) == languages.end()) {
      languages.push_back(std::move(tag));
    }
  };
  const std::string_view locale = currentLocale(env);
  const char* list = env("LANGUAGE");
  // GNU gettext ignores LANGUAGE under the "C" locale; so do we.
  if (list && *list && !languageTag(locale).empty()) {
    std::string_view rest = list;
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      add(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  } else {
    add(locale);
  }
  return languages;
}

std::string localeLanguageCode(const EnvironmentLookup& env) {
  const std::string tag = languageTag(currentLocale(env));
  if (tag.empty()) return "en";
  return tag.substr(0, tag.find('-'));
}

std::int64_t timeZoneOffsetMinutes(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  // tm_gmtoff is in seconds and includes any daylight saving at `when`: -12600 gives -210.
  return static_cast<std::int64_t>(local.tm_gmtoff) / 60;
}

std::string computerName() {
  std::ifstream info("/etc/machine-info");
  for (std::string line; std::getline(info, line);) {
    constexpr std::string_view kKey = "PRETTY_HOSTNAME=";
    if (!line.starts_with(kKey)) continue;
    std::string value = line.substr(kKey.size());
    // The size test keeps a lone quote character from being taken for a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    if (!value.empty()) return value;
  }
  char host[256] = {};
  // One byte less than the buffer is offered, so the zeroed last byte still ends a name that was
  // cut.
  if (gethostname(host, sizeof host - 1) == 0 && host[0] != '\0') return host;
  return "Mac";
}

}  // namespace camclient::cloud
