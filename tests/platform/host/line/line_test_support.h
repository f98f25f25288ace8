// Host-line tests: a pty whose slave side the line opens by name, and one
// line on a Waiter of its own with a client that collects what the line pushes
// (the descriptor helpers are common/descriptors.h).
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "common/descriptors.h"
#include "platform/core/door_clock.h"
#include "platform/core/waiter.h"
#include "platform/host/line/host_line.h"
#include "platform/host/line/line_setting.h"

namespace platform::testing {

// The master side of a new pty; `slave_path` names the side the door opens.
struct Pty {
  Pty() {
    master.fd = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master.fd >= 0 && ::grantpt(master.fd) == 0 && ::unlockpt(master.fd) == 0) {
      slave_path = ::ptsname(master.fd);
    }
  }
  test_common::Fd master;
  std::string slave_path;
};

// The device in front of the line: takes what is pushed while it has room.
struct Collector final : SerialClient {
  bool can_receive() const override { return got.size() < room; }
  void receive(std::uint8_t byte) override { got += static_cast<char>(byte); }
  std::string got;
  std::size_t room = static_cast<std::size_t>(-1);
};

// One HostLine on a Waiter with a real clock (so waits call before_block).
struct LineRig {
  explicit LineRig(const std::string& value) {
    std::string error;
    auto setting = parse_line_setting(value, error);
    if (setting) {
      line =
          std::make_unique<HostLine>("DOORKIT_COM1", *setting, waiter, [this](std::string_view l) {
            notices.emplace_back(l);
            if (on_notice) on_notice(notices.back());
          });
      waiter.add(*line);
      line->attach(&client);
    }
  }
  ~LineRig() {
    if (line) {
      line->attach(nullptr);
      waiter.remove(*line);
    }
  }
  // Services the line, then a wait that ends at once: with nothing new to
  // report it flushes the line before it would block.
  void pass() {
    waiter.poll_now();
    waiter.wait(0);
  }
  std::string take_all() { return std::exchange(client.got, {}); }
  void send(std::string_view s) {
    for (const char c : s) line->output().push(static_cast<std::uint8_t>(c));
  }

  HostClock clock;
  Waiter waiter{clock};
  std::vector<std::string> notices;
  std::function<void(const std::string&)> on_notice;  // runs inside the line's call
  Collector client;
  std::unique_ptr<HostLine> line;
};

}  // namespace platform::testing
