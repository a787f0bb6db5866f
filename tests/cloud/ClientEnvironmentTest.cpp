// Languages, locale code and time-zone offset as the request meta and headers
// carry them.

#include <gtest/gtest.h>

#include <map>

#include "cloud/ClientEnvironment.h"
#include "fixtures/model/ScopedTimeZone.h"

namespace camclient::cloud {
namespace {

// Feeds invented variable sets to the language and locale functions through an injected lookup, so
// those cases ignore the machine's own settings; the offset cases switch the time zone instead.
// The lookup answers null for an absent variable and an empty text for one set to nothing, and the
// cases cover both. It owns its map, and the pointers it hands out point into that map, so they
// last no longer than the lookup.
EnvironmentLookup fakeEnvironment(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

TEST(ClientEnvironment, PreferredLanguages) {
  struct Case {
    std::map<std::string, std::string> env;
    std::vector<std::string> languages;
  };
  // LC_ALL beats LC_MESSAGES, which beats LANG. A LANGUAGE list replaces the single answer, losing
  // repeats and C: de_DE:en_GB:de:C gives de-DE, en-GB, de.
  const Case cases[] = {
      {{}, {}},
      {{{"LANG", "C"}}, {}},
      {{{"LANG", "POSIX"}, {"LANGUAGE", "de:fr"}}, {}},  // LANGUAGE is not read under C
      {{{"LANG", "en_US.UTF-8"}}, {"en-US"}},
      {{{"LANG", "en_US.UTF-8"}, {"LC_MESSAGES", "de_AT.UTF-8@euro"}}, {"de-AT"}},
      {{{"LANG", "en_US.UTF-8"}, {"LC_ALL", "fr_FR"}, {"LC_MESSAGES", "de_DE"}}, {"fr-FR"}},
      {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "de_DE:en_GB:de:C"}}, {"de-DE", "en-GB", "de"}},
      {{{"LANG", "en_GB.UTF-8"}, {"LANGUAGE", "en:en"}}, {"en"}},
      {{{"LANG", ""}, {"LC_ALL", ""}}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(preferredLanguages(fakeEnvironment(c.env)), c.languages);
}

TEST(ClientEnvironment, LocaleLanguageCode) {
  EXPECT_EQ(localeLanguageCode(fakeEnvironment({})), "en");
  EXPECT_EQ(localeLanguageCode(fakeEnvironment({{"LANG", "C.UTF-8"}})), "en");
  EXPECT_EQ(localeLanguageCode(fakeEnvironment({{"LANG", "de_CH.UTF-8"}})), "de");
  EXPECT_EQ(localeLanguageCode(fakeEnvironment({{"LANG", "pt_BR"}, {"LC_ALL", "ja_JP.UTF-8"}})),
            "ja");
}

TEST(ClientEnvironment, TimeZoneOffsetInWholeMinutesEast) {
  struct Case {
    const char* tz;
    std::int64_t minutes;
  };
  // POSIX TZ strings count hours west of UTC.
  const Case cases[] = {
      {"UTC0", 0}, {"<-0330>3:30", -210}, {"<+0545>-5:45", 345}, {"<+14>-14", 840}};
  for (const auto& c : cases) {
    ::camclient::testing::ScopedTimeZone zone(c.tz);
    // The sign flips against the TZ text: 3:30 west is -(3 * 60 + 30) = -210.
    EXPECT_EQ(timeZoneOffsetMinutes(1700000000), c.minutes) << c.tz;
  }
}

}  // namespace
}  // namespace camclient::cloud
