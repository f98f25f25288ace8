/*
 * Checks how the text of a line setting is turned into a LineSetting. The part before the first
 * comma picks the form and its address, and the options follow, separated by commas. A value that
 * does not parse yields no setting and puts a reason into the error string.
 */
#include "platform/host/line/line_setting.h"

#include <gtest/gtest.h>

namespace {

using platform::LineForm;
using platform::parse_line_setting;

TEST(LineSetting, Forms) {
  std::string error;
  auto fd = parse_line_setting("fd:7", error);
  ASSERT_TRUE(fd);
  EXPECT_EQ(fd->form, LineForm::Descriptor);
  EXPECT_EQ(fd->fd, 7);

  EXPECT_EQ(parse_line_setting("stdio", error)->form, LineForm::Stdio);

  auto listen = parse_line_setting("tcp-listen:127.0.0.1:0", error);
  ASSERT_TRUE(listen);
  EXPECT_EQ(listen->form, LineForm::TcpListen);
  EXPECT_EQ(listen->host, "127.0.0.1");
  // Port 0 is accepted for a listener, while "tcp:host:0" is refused in the malformed list below.
  EXPECT_EQ(listen->port, 0);

  auto v6 = parse_line_setting("tcp-listen:[::1]:2323", error);
  ASSERT_TRUE(v6);
  // The brackets are removed from the stored host, and host_and_port() puts them back, since the
  // address has colons of its own.
  EXPECT_EQ(v6->host, "::1");
  EXPECT_EQ(v6->port, 2323);
  EXPECT_EQ(platform::host_and_port(v6->host, 4000), "[::1]:4000");

  auto out = parse_line_setting("tcp:bbs.example:23,telnet,utf8", error);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->form, LineForm::TcpConnect);
  EXPECT_EQ(out->host, "bbs.example");
  EXPECT_EQ(out->port, 23);
  EXPECT_TRUE(out->telnet);
  EXPECT_TRUE(out->utf8);

  auto dev = parse_line_setting("/dev/ttyS1,base=2e8,irq=5", error);
  ASSERT_TRUE(dev);
  EXPECT_EQ(dev->form, LineForm::Device);
  EXPECT_EQ(dev->path, "/dev/ttyS1");
  // base is read as hexadecimal with or without 0x: "2e8" gives 0x2E8.
  EXPECT_EQ(dev->base, 0x2E8);
  EXPECT_EQ(dev->irq, 5);
  EXPECT_FALSE(dev->telnet);
  EXPECT_EQ(parse_line_setting("stdio,base=0x4220", error)->base, 0x4220);
}

TEST(LineSetting, CallerOptionsAreOffUnlessNamed) {
  struct Case {
    const char* text;
    bool delbs;
    bool home;
  };
  // clang-format off
  const Case cases[] = {
      {"fd:3",                        false, false},
      {"fd:3,delbs",                  true,  false},
      {"stdio,home",                  false, true},
      {"tcp:h:23,telnet,home,delbs",  true,  true},
      {"/dev/ttyS0,delbs,utf8",       true,  false},
  };
  // clang-format on
  for (const Case& c : cases) {
    std::string error;
    const auto s = parse_line_setting(c.text, error);
    ASSERT_TRUE(s) << c.text << ": " << error;
    EXPECT_EQ(s->delbs, c.delbs) << c.text;
    EXPECT_EQ(s->home, c.home) << c.text;
  }
}

TEST(LineSetting, MalformedValuesSayWhy) {
  // Several values sit just past a limit: 65536 is one above the highest port, and base=12345 has
  // a digit more than the accepted 0x4220. "Home" shows that case matters, and "delbs=1" that this
  // option takes no value.
  for (const char* bad : {"", "fd:", "fd:x", "fd:-1", "std", "tcp-listen:127.0.0.1",
                          "tcp-listen::23", "tcp-listen:::1:23", "tcp-listen:[::1]23",
                          "tcp:[localhost]:23", "tcp-listen:[[::1]:23",
                          "tcp-listen:127.0.0.1:65536", "tcp:host:0", "tcp:host:port", "dev/ttyS0",
                          "stdio,", "stdio,telnet,bogus", "stdio,base=", "stdio,base=12345",
                          "stdio,base=xyz", "stdio,irq=16", "stdio,irq=-1", "stdio,irq=",
                          "stdio,delbs=1", "stdio,Home", "stdio,homes"}) {
    // A new string for each value, so a reason left by the previous one cannot satisfy the check.
    std::string error;
    EXPECT_FALSE(parse_line_setting(bad, error)) << bad;
    EXPECT_FALSE(error.empty()) << bad;
  }
}

}  // namespace
