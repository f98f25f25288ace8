// A connected socket: an inherited one (fd:N) or one the line made (tcp,
// tcp-listen). Writes never raise SIGPIPE; a hang-up shuts it down both ways,
// so the peer sees it even while the BBS still holds a copy.
#pragma once

#include "platform/host/line/line_endpoint.h"

namespace platform {

class SocketEndpoint final : public LineEndpoint {
 public:
  SocketEndpoint(int in_fd, int out_fd, bool owned) : LineEndpoint(in_fd, out_fd, owned) {}
  ~SocketEndpoint() override { let_go(false); }

  Io write_parts(const iovec* parts, int count) override;
  bool hang_up() override;
  const char* kind() const override { return "socket"; }
};

}  // namespace platform
