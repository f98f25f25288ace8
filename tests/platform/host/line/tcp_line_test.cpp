/*
 * Runs a HostLine over real loopback TCP connections, both as the listener and as the side that
 * connects. One thread plays door and caller, so the order matters: a caller dials from inside the
 * line's "listening on" notice, and an outgoing line connects to a socket that is already
 * listening. Ports are picked by the system and read back, so tests do not collide over a fixed
 * number.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdio>

#include "line_test_support.h"

namespace {

using namespace platform;
using namespace platform::testing;
using namespace test_common;

// The port from a "listening on ADDR:PORT" line.
int port_of(const std::string& line) { return std::atoi(line.substr(line.rfind(':') + 1).c_str()); }

// Fills in an IPv4 or IPv6 address in storage large enough for either and passes the length that
// fits the family. Returns a connected descriptor that the caller must close, or -1 if the
// connection fails.
int connect_to(int family, const char* address, int port) {
  const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_storage storage{};
  socklen_t length = 0;
  if (family == AF_INET) {
    auto* a = reinterpret_cast<sockaddr_in*>(&storage);
    a->sin_family = AF_INET;
    a->sin_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET, address, &a->sin_addr);
    length = sizeof *a;
  } else {
    auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
    a->sin6_family = AF_INET6;
    a->sin6_port = htons(static_cast<std::uint16_t>(port));
    ::inet_pton(AF_INET6, address, &a->sin6_addr);
    length = sizeof *a;
  }
  // The listener's backlog completes this before the door accepts it.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&storage), length) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// Binds to ::1 instead of only creating a socket, because a socket can often be created where that
// address is not configured. Port 0 lets the system choose, so a busy port cannot make this fail.
bool ipv6_loopback_works() {
  Fd fd(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_addr = in6addr_loopback;
  return fd.fd >= 0 && ::bind(fd.fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
}

// address is the bare form that inet_pton takes, while printed is the form in the notice, with
// brackets for IPv6.
struct ListenCase {
  const char* setting;
  int family;
  const char* address;
  const char* printed;
};

void listen_and_talk(const ListenCase& c) {
  // Declared before the rig and so destroyed after it, because the rig's notice handler refers to
  // it.
  Fd caller;
  LineRig rig(c.setting);
  // The caller dials in as soon as the door says where it listens.
  rig.on_notice = [&](const std::string& l) {
    // This runs inside open(), which returns with the caller already connected. Dialling after
    // open() would come too late.
    if (l.starts_with("listening on ")) caller.fd = connect_to(c.family, c.address, port_of(l));
  };
  rig.line->open();
  const auto& lines = rig.notices;
  ASSERT_EQ(lines.size(), 1u);
  const int port = port_of(lines[0]);
  EXPECT_GT(port, 0) << "the real port, not 0";
  EXPECT_EQ(lines[0], std::string("listening on ") + c.printed + ":" + std::to_string(port));
  ASSERT_GE(caller.fd, 0);
  EXPECT_TRUE(rig.line->carrier());
  write_all(caller.fd, "hi");
  rig.pass();
  EXPECT_EQ(rig.take_all(), "hi");
  rig.send("yo");
  rig.line->flush();
  EXPECT_EQ(read_bytes(caller.fd, 2), "yo");
  rig.line->set_modem_control(false, false);
  EXPECT_TRUE(sees_end(caller.fd));
}

TEST(TcpLine, ListenerPrintsItsRealPortAndTakesOneCaller) {
  listen_and_talk({"tcp-listen:127.0.0.1:0", AF_INET, "127.0.0.1", "127.0.0.1"});
}

TEST(TcpLine, ListenerOnIpv6Loopback) {
  if (!ipv6_loopback_works()) GTEST_SKIP() << "no IPv6 loopback here";
  listen_and_talk({"tcp-listen:[::1]:0", AF_INET6, "::1", "[::1]"});
}

TEST(TcpLine, ConnectsOut) {
  Fd server(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(server.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The backlog lets the line's connection complete before accept() is called, so one thread can
  // do both in turn.
  ASSERT_EQ(::listen(server.fd, 1), 0);
  socklen_t length = sizeof a;
  ::getsockname(server.fd, reinterpret_cast<sockaddr*>(&a), &length);

  LineRig rig("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  rig.line->open();
  EXPECT_TRUE(rig.line->carrier());
  Fd peer(::accept(server.fd, nullptr, nullptr));
  rig.send("out");
  rig.line->flush();
  EXPECT_EQ(read_bytes(peer.fd, 3), "out");
  EXPECT_TRUE(rig.notices.empty());
}

TEST(TcpLine, RefusedConnectionIsReportedAsNoCarrier) {
  // Bound but not listening: a connection there is refused.
  Fd taken(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Staying bound for the whole test keeps another program from listening on this port.
  ASSERT_EQ(::bind(taken.fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  socklen_t length = sizeof a;
  ::getsockname(taken.fd, reinterpret_cast<sockaddr*>(&a), &length);

  LineRig rig("tcp:127.0.0.1:" + std::to_string(ntohs(a.sin_port)));
  rig.line->open();
  EXPECT_FALSE(rig.line->carrier());
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_NE(rig.notices[0].find("cannot connect"), std::string::npos) << rig.notices[0];
}

}  // namespace
