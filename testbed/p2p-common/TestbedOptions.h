// A small command-line reader for the test-bed programs: "--name value",
// "--name=value" and bare "--switch" options, each program declaring which
// options it knows and which of them take a value.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

class TestbedOptions {
 public:
  // `withValue` and `switches` name the options without their "--".
  TestbedOptions(std::set<std::string> withValue, std::set<std::string> switches);

  // Reads argv; false (with `error()` set) for an unknown option, a missing
  // value or a positional argument.
  bool parse(int argc, char** argv);
  const std::string& error() const { return error_; }

  bool has(const std::string& name) const;
  // The last value given, or none.
  std::optional<std::string> value(const std::string& name) const;
  std::string valueOr(const std::string& name, std::string fallback) const;
  // Every value given, each also split at ",".
  std::vector<std::string> list(const std::string& name) const;

  // A number option (decimal, 0x hex, or negative); false with `error()` set
  // when it is present but not a whole number in range.
  bool number(const std::string& name, long long min, long long max, long long& out);

 private:
  std::set<std::string> withValue_;
  std::set<std::string> switches_;
  std::map<std::string, std::vector<std::string>> values_;
  std::string error_;
};

// Splits at `sep`, dropping empty parts.
std::vector<std::string> splitList(std::string_view text, char sep = ',');
