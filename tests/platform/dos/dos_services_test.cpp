/*
 * Checks four small DOS services: splitting a path, looking up a variable, reading the command
 * line and ending the program. Their text results have fixed length limits, and input over the
 * limit is cut without an error.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/dos/file_name.h"
#include "platform/core/host_env.h"
#include "platform/dos/program_args.h"

namespace {

TEST(FSplit, SplitsDirectoryNameAndExtensionLikeDos) {
  struct Case {
    std::string path, dir, name, ext;
  };
  // 3 + 70 + 1 = 74 characters; a directory holds 67, so the cut takes its closing backslash too.
  const std::string long_dir = "C:\\" + std::string(70, 'D') + "\\";
  const Case cases[] = {
      {"C:\\BBS\\GEN\\WELCOME", "C:\\BBS\\GEN\\", "WELCOME", ""},
      {"C:\\BBS\\GEN\\LOGO.TXT", "C:\\BBS\\GEN\\", "LOGO", ".TXT"},
      {"NEWSALL.ANS", "", "NEWSALL", ".ANS"},
      {"C:FILE.X", "C:", "FILE", ".X"},
      {"\\DIR.EXT\\NAME", "\\DIR.EXT\\", "NAME", ""},  // a dot in a directory is no extension
      {"/srv/bbs.old/GEN/WELCOME", "/srv/bbs.old/GEN/", "WELCOME", ""},
      {"LONGFILENAME.TEXT", "", "LONGFILE", ".TEX"},  // name 8, extension 4 with the dot
      {"A.B.C", "", "A.B", ".C"},                     // the last dot starts the extension
      {".ANS", "", "", ".ANS"},
      {"NAME.", "", "NAME", "."},
      {"", "", "", ""},
      {long_dir + "X.Y", long_dir.substr(0, 67), "X", ".Y"},
  };
  for (const Case& k : cases) {
    const auto s = platform::FSplit(k.path);
    EXPECT_EQ(s.dir.view(), k.dir) << k.path;
    EXPECT_EQ(s.name.view(), k.name) << k.path;
    EXPECT_EQ(s.ext.view(), k.ext) << k.path;
  }
}

TEST(GetEnv, LooksUpTheUpperCasedNameAndCutsAt255) {
  // The name asked for is upper-cased, the stored ones are not, so the entry stored in lower case
  // is not found.
  const platform::HostEnv env({{"ORVANE", "C:\\ORVANE"}, {"LONG", std::string(300, 'v')}, {"lower", "x"}});
  EXPECT_EQ(env.GetEnv("orvane").view(), "C:\\ORVANE");
  EXPECT_EQ(env.GetEnv("ORVANE").view(), "C:\\ORVANE");
  EXPECT_EQ(env.GetEnv("LONG").size(), 255u);
  EXPECT_TRUE(env.GetEnv("lower").empty());  // DOS has no lower-case names
  EXPECT_TRUE(env.GetEnv("UNSET").empty());
}

TEST(ProgramArgs, ParamStrCountsFromTheProgramsName) {
  // Four entries give a count of 3, since the program's name is parameter 0; an index outside 0 to
  // 3 gives an empty string.
  const platform::ProgramArgs args({"velorank", "1", "QUICK", std::string(300, 'p')});
  EXPECT_EQ(args.ParamCount(), 3);
  EXPECT_EQ(args.ParamStr(0).view(), "velorank");
  EXPECT_EQ(args.ParamStr(2).view(), "QUICK");
  EXPECT_EQ(args.ParamStr(3).size(), 255u);
  EXPECT_TRUE(args.ParamStr(4).empty());
  EXPECT_TRUE(args.ParamStr(-1).empty());

  const char* argv[] = {"velorank"};
  EXPECT_EQ(platform::ProgramArgs(1, argv).ParamCount(), 0);
  EXPECT_TRUE(platform::ProgramArgs(1, argv).ParamStr(1).empty());
}

TEST(ProgramArgs, HaltEndsTheProgramWithItsCode) {
  try {
    // Halt leaves by throwing ProgramExit, so the line after it runs only if that fails, and
    // whoever catches it takes the code.
    platform::Halt(100);
    FAIL() << "Halt returned";
  } catch (const platform::ProgramExit& e) {
    EXPECT_EQ(e.code, 100);
  }
}

}  // namespace
