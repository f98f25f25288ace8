/*
 * Opens the controlling terminal and ties the error hold, the drawing and key reading, and the
 * waiter together. start() sets them up in that order; restore() undoes them in reverse and leaves
 * the members empty, so the destructor can call it again.
 */
#include "platform/host/console/tty_front_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <string>

#include "platform/host/console/stderr_hold.h"
#include "platform/host/console/tty_terminal.h"

namespace platform {
namespace {

class TtyFrontEnd final : public ConsoleFrontEnd {
 public:
  TtyFrontEnd(FrontEndContext context, KeyFlavour flavour) : context_(context), flavour_(flavour) {}
  ~TtyFrontEnd() override { restore(); }

  bool start() override {
    fd_ = ::open("/dev/tty", O_RDWR | O_CLOEXEC | O_NOCTTY);
    // A descriptor that opened but is no terminal stays in fd_ until restore() closes it.
    if (fd_ < 0 || !::isatty(fd_)) return false;
    held_errors_ = std::make_unique<StderrHold>(fd_);
    terminal_ = std::make_unique<TtyTerminal>(context_.screen, context_.keys, fd_, fd_, flavour_);
    context_.waiter.add(*terminal_);
    return true;
  }

  bool keys_open() const override { return terminal_ && terminal_->input_open(); }

  void restore() override {
    if (terminal_) {
      terminal_->restore();
      // Must precede the reset, since the waiter was given this very object.
      context_.waiter.remove(*terminal_);
      terminal_.reset();
    }
    held_errors_.reset();  // what came meanwhile goes out below the last screen
    if (fd_ >= 0) {
      ::close(fd_);
      // Closed last, because terminal_ works on this descriptor.
      fd_ = -1;
    }
  }

 private:
  FrontEndContext context_;
  KeyFlavour flavour_;
  int fd_ = -1;
  std::unique_ptr<StderrHold> held_errors_;
  std::unique_ptr<TtyTerminal> terminal_;
};

}  // namespace

FrontEndFactory tty_front_end_factory(const char* term) {
  const KeyFlavour flavour = key_flavour_for_term(term != nullptr ? term : "");
  return [flavour](FrontEndContext context) -> std::unique_ptr<ConsoleFrontEnd> {
    return std::make_unique<TtyFrontEnd>(context, flavour);
  };
}

}  // namespace platform
