#pragma once
// What the client tells the cloud about where it runs: the user's languages,
// the locale's language code, the time zone offset and the computer's name.
// On this system they come from the POSIX locale variables (LANGUAGE, LC_ALL,
// LC_MESSAGES, LANG), the C library's time zone and the host name.

#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <vector>

namespace camclient::cloud {

// Reads one environment variable; none (nullptr) when unset.
using EnvironmentLookup = std::function<const char*(const char* name)>;
EnvironmentLookup processEnvironment();

// The user's preferred languages in order, as language tags ("en-US", "de"):
// the entries of LANGUAGE when it is set, otherwise the one locale that
// LC_ALL, LC_MESSAGES or LANG names. "C" and "POSIX" name no language.
std::vector<std::string> preferredLanguages(const EnvironmentLookup& env = processEnvironment());

// The language code of the current locale ("en" for "en_GB.UTF-8"); "en"
// when the locale names no language.
std::string localeLanguageCode(const EnvironmentLookup& env = processEnvironment());

// The local time zone's offset from UTC at `when`, in whole minutes east of
// UTC (truncated toward zero).
std::int64_t timeZoneOffsetMinutes(std::time_t when);

// The computer's name as the system reports it (the pretty host name of
// /etc/machine-info, else the host name); "Mac" when it reports none.
std::string computerName();

}  // namespace camclient::cloud
