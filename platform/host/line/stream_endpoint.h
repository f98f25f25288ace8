// Descriptors that are neither socket nor line-owned terminal: a pipe pair
// end, a FIFO, standard input and output. Carrier is "the other side is still
// there"; a hang-up closes the door's end. Standard input and output that are
// a terminal (a board that runs stdio doors under a pty) run raw while the
// line has them, and get their settings back at every end, a crash included.
#pragma once

#include <memory>
#include <vector>

#include "platform/host/line/line_endpoint.h"
#include "platform/host/line/terminal_modes.h"

namespace platform {

class StreamEndpoint final : public LineEndpoint {
 public:
  // `raw_terminals`: `in_fd` and `out_fd`, where they are terminals, run raw.
  StreamEndpoint(int in_fd, int out_fd, bool owned, bool raw_terminals = false);
  ~StreamEndpoint() override { let_go(false); }

  bool hang_up() override {
    let_go(true);
    return true;
  }
  const char* kind() const override { return terminals_.empty() ? "pipe" : "terminal"; }

 protected:
  void restore_more() override;

 private:
  std::vector<std::unique_ptr<TerminalModes>> terminals_;  // as found, one per terminal
};

}  // namespace platform
