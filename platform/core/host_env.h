// The process environment as the door sees it: a snapshot taken once, so
// tests can hand the platform a made-up environment instead of the real one.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "support/short_string.h"

namespace platform {

class HostEnv {
 public:
  HostEnv() = default;
  explicit HostEnv(std::map<std::string, std::string, std::less<>> vars) : vars_(std::move(vars)) {}
  // The environment of this process (environ), copied now.
  static HostEnv from_process();

  // The host's value, exactly as set; nullopt when unset.
  std::optional<std::string_view> get(std::string_view name) const;
  void set(std::string name, std::string value) { vars_[std::move(name)] = std::move(value); }

  // DOS GetEnv: the name is upper-cased first (DOS keeps its variables in
  // upper case); unset gives an empty text; a value is cut at 255 characters.
  support::ShortString GetEnv(std::string_view name) const;

 private:
  std::map<std::string, std::string, std::less<>> vars_;
};

}  // namespace platform
