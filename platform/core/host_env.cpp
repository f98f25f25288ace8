/*
 * Copies the process's environ strings into a map once, so lookups read that copy and miss later
 * changes to the real environment.
 */
#include "platform/core/host_env.h"

#include <unistd.h>

namespace platform {

HostEnv HostEnv::from_process() {
  HostEnv env;
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) {
    const std::string_view entry(*e);
    const auto eq = entry.find('=');
    if (eq == std::string_view::npos || eq == 0) continue;
    // Splitting at the first '=' keeps later ones in the value (A=b=c gives b=c); emplace keeps
    // the first of duplicate names.
    env.vars_.emplace(std::string(entry.substr(0, eq)), std::string(entry.substr(eq + 1)));
  }
  return env;
}

std::optional<std::string_view> HostEnv::get(std::string_view name) const {
  const auto it = vars_.find(name);
  if (it == vars_.end()) return std::nullopt;
  return std::string_view(it->second);
}

support::ShortString HostEnv::GetEnv(std::string_view name) const {
  std::string upper(name);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return support::ShortString(get(upper).value_or(std::string_view{}));
}

}  // namespace platform
