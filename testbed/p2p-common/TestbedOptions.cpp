/*
 * Sorts command-line arguments into values_, keyed by option name, and answers queries from it.
 * parse() has to run first; it stops at the first bad argument, and options stored before that
 * stay. Repeated options keep all their values in order: value() takes the last, while list()
 * joins them all.
 */
#include "testbed/p2p-common/TestbedOptions.h"

#include <cerrno>
#include <cstdlib>

TestbedOptions::TestbedOptions(std::set<std::string> withValue, std::set<std::string> switches)
    : withValue_(std::move(withValue)), switches_(std::move(switches)) {}

bool TestbedOptions::parse(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      error_ = "unexpected argument '" + arg + "'";
      return false;
    }
    std::string name = arg.substr(2);
    std::optional<std::string> inlineValue;
    // Splits at the first '=', so "--a=b=c" gives the name "a" and the value "b=c".
    if (const size_t eq = name.find('='); eq != std::string::npos) {
      inlineValue = name.substr(eq + 1);
      name = name.substr(0, eq);
    }
    if (switches_.count(name) != 0 && !inlineValue) {
      // The empty entry makes has() true for the switch.
      values_[name].push_back("");
    } else if (withValue_.count(name) != 0) {
      if (!inlineValue) {
        if (i + 1 >= argc) {
          error_ = "option --" + name + " needs a value";
          return false;
        }
        // The next argument is taken as the value even if it begins with "--", and the loop then
        // skips it.
        inlineValue = argv[++i];
      }
      values_[name].push_back(*inlineValue);
    } else {
      error_ = "unknown option --" + name;
      return false;
    }
  }
  return true;
}

bool TestbedOptions::has(const std::string& name) const { return values_.count(name) != 0; }

std::optional<std::string> TestbedOptions::value(const std::string& name) const {
  const auto it = values_.find(name);
  if (it == values_.end() || it->second.empty()) {
    return std::nullopt;
  }
  return it->second.back();
}

std::string TestbedOptions::valueOr(const std::string& name, std::string fallback) const {
  return value(name).value_or(std::move(fallback));
}

std::vector<std::string> TestbedOptions::list(const std::string& name) const {
  std::vector<std::string> out;
  const auto it = values_.find(name);
  if (it == values_.end()) {
    return out;
  }
  for (const auto& v : it->second) {
    for (auto& part : splitList(v)) {
      out.push_back(std::move(part));
    }
  }
  return out;
}

bool TestbedOptions::number(const std::string& name, long long min, long long max, long long& out) {
  const auto text = value(name);
  // An absent option is no error: `out` keeps the caller's default.
  if (!text) {
    return true;
  }
  // strtoll reports overflow only through errno, so an old value must be cleared first.
  errno = 0;
  char* end = nullptr;
  // Base 0 reads the base from the prefix: "0x1F" gives 31 and "010" gives 8.
  const long long v = std::strtoll(text->c_str(), &end, 0);
  if (text->empty() || errno != 0 || *end != '\0' || v < min || v > max) {
    error_ = "option --" + name + " wants a whole number from " + std::to_string(min) + " to " +
             std::to_string(max) + ", not '" + *text + "'";
    return false;
  }
  out = v;
  return true;
}

std::vector<std::string> splitList(std::string_view text, char sep) {
  std::vector<std::string> out;
  // "a,,b," gives "a" and "b"; empty text gives an empty list.
  while (!text.empty()) {
    const size_t at = text.find(sep);
    const std::string_view part = text.substr(0, at);
    if (!part.empty()) {
      out.emplace_back(part);
    }
    if (at == std::string_view::npos) {
      break;
    }
    text.remove_prefix(at + 1);
  }
  return out;
}
