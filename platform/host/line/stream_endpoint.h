// Descriptors that are neither socket nor terminal: a pipe pair end, a FIFO,
// standard input and output. Carrier is "the other side is still there"; a
// hang-up closes the door's end.
#pragma once

#include "platform/host/line/line_endpoint.h"

namespace platform {

class StreamEndpoint final : public LineEndpoint {
 public:
  StreamEndpoint(int in_fd, int out_fd, bool owned) : LineEndpoint(in_fd, out_fd, owned) {}
  ~StreamEndpoint() override { let_go(false); }

  bool hang_up() override {
    let_go(true);
    return true;
  }
  const char* kind() const override { return "pipe"; }
};

}  // namespace platform
