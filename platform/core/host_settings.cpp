/*
 * Decides whether a variable name is one the platform reads and words the report for one that is
 * not. The report compares the name with a freshly built list of the known names by edit distance,
 * and suggests one only when it is close and the single nearest. Otherwise it lists what is known.
 */
#include "platform/core/host_settings.h"

#include <algorithm>
#include <array>
#include <vector>

namespace platform::host_settings {

namespace {

constexpr std::array<std::string_view, 4> kSingleNames = {kConsole, kKeys, kScreenDump, kClock};

std::vector<std::string> all_names() {
  std::vector<std::string> names(kSingleNames.begin(), kSingleNames.end());
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    names.push_back(std::string(kDrivePrefix) + letter);
  for (int port = 1; port <= kComPorts; ++port) names.push_back(com_variable(port));
  return names;
}

char upper(char c) {
  return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

// Edits (insert, delete, replace) from `a` to `b`, letter case aside.
std::size_t distance(std::string_view a, std::string_view b) {
  // One row of the edit table, overwritten for each character of `a`; it starts as the cost of
  // building each prefix of `b` from nothing.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    // Holds the previous row's value at j - 1, which row[j - 1] has already lost by the time a
    // replacement is priced.
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      const std::size_t replace = diagonal + (upper(a[i - 1]) == upper(b[j - 1]) ? 0 : 1);
      row[j] = std::min({above + 1, row[j - 1] + 1, replace});
      diagonal = above;
    }
  }
  return row[b.size()];
}

constexpr std::size_t kLikelyTypo = 2;

}  // namespace

std::string com_variable(int port) {
  return std::string(kComPrefix) + std::to_string(port);
}

bool is_known(std::string_view name) {
  if (std::find(kSingleNames.begin(), kSingleNames.end(), name) != kSingleNames.end()) return true;
  if (name.size() == kDrivePrefix.size() + 1 && name.starts_with(kDrivePrefix))
    return name.back() >= 'A' && name.back() <= 'Z';
  // Exactly one digit may follow the prefix, so this test works only while kComPorts is at most 9.
  if (name.size() == kComPrefix.size() + 1 && name.starts_with(kComPrefix))
    return name.back() >= '1' && name.back() < '1' + kComPorts;
  return false;
}

std::string unknown_line(std::string_view name) {
  std::string best;
  std::size_t best_distance = kLikelyTypo + 1;
  bool tie = false;
  for (const std::string& known : all_names()) {
    const std::size_t d = distance(name, known);
    if (d < best_distance) {
      best = known;
      best_distance = d;
      tie = false;
    } else if (d == best_distance) {
      // Equally near names give no suggestion: DOORKIT_COM9 is one edit from each of COM1 to COM8,
      // while DOORKIT_COMM1 is nearest to COM1 alone.
      tie = true;
    }
  }
  std::string line = std::string(name) + " is not a host setting and is ignored";
  if (best_distance <= kLikelyTypo && !tie) return line + " (did you mean " + best + "?)";
  return line + " (known: " + std::string(kDrivePrefix) + "A.." + std::string(kDrivePrefix) +
         "Z, " + com_variable(1) + ".." + com_variable(kComPorts) + ", " + std::string(kConsole) +
         ", " + std::string(kKeys) + ", " + std::string(kScreenDump) + ", " + std::string(kClock) +
         ")";
}

}  // namespace platform::host_settings
