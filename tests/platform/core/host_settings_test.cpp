/*
 * Checks which environment names count as host settings and what is said about one that does not.
 * is_known is exact; unknown_line builds a single message that ends with the likely known name, or
 * with the full list if none stands out.
 */
#include "platform/core/host_settings.h"

#include <gtest/gtest.h>

namespace {

namespace hs = platform::host_settings;

TEST(HostSettings, KnownNames) {
  for (const char* name : {"DOORKIT_DRIVE_A", "DOORKIT_DRIVE_Z", "DOORKIT_COM1", "DOORKIT_COM8",
                           "DOORKIT_CONSOLE", "DOORKIT_KEYS", "DOORKIT_SCREEN_DUMP",
                           "DOORKIT_CLOCK"})
    EXPECT_TRUE(hs::is_known(name)) << name;
  // Letter case counts, a drive takes one capital letter and a port one digit from 1 to 8; names
  // with less or more after the prefix are unknown.
  for (const char* name : {"DOORKIT_", "DOORKIT_DRIVE_", "DOORKIT_DRIVE_e", "DOORKIT_DRIVE_CC",
                           "DOORKIT_COM", "DOORKIT_COM0", "DOORKIT_COM9", "DOORKIT_COM10",
                           "DOORKIT_COMM1", "DOORKIT_console", "DOORKIT_CLOCKS"})
    EXPECT_FALSE(hs::is_known(name)) << name;
}

TEST(HostSettings, UnknownNameGetsTheLikelyOneOrTheList) {
  struct Case {
    const char* name;
    const char* hint;  // what the line ends with
  };
  const std::string list =
      " (known: DOORKIT_DRIVE_A..DOORKIT_DRIVE_Z, DOORKIT_COM1..DOORKIT_COM8, DOORKIT_CONSOLE, "
      "DOORKIT_KEYS, DOORKIT_SCREEN_DUMP, DOORKIT_CLOCK)";
  // clang-format off
  const Case cases[] = {
      {"DOORKIT_COMM1",      " (did you mean DOORKIT_COM1?)"},
      {"DOORKIT_drive_c",    " (did you mean DOORKIT_DRIVE_C?)"},
      {"DOORKIT_SCREENDUMP", " (did you mean DOORKIT_SCREEN_DUMP?)"},
      {"DOORKIT_KEY",        " (did you mean DOORKIT_KEYS?)"},
      {"DOORKIT_COM9",       nullptr},  // as near to every port: no guess
      {"DOORKIT_DRIVE_",     nullptr},
      {"DOORKIT_VERBOSE",    nullptr},
  };
  // clang-format on
  for (const Case& c : cases) {
    const std::string line = hs::unknown_line(c.name);
    EXPECT_TRUE(line.starts_with(std::string(c.name) + " is not a host setting and is ignored"))
        << line;
    // A null hint means no guess: the line must end with the whole list.
    EXPECT_TRUE(line.ends_with(c.hint ? std::string(c.hint) : list)) << line;
  }
}

}  // namespace
