/*
 * Turns the line settings found in the environment into one UART chip per port, each wired to a
 * host line or to a backend without one, and puts the chips on the port bus. The constructor makes
 * the lines first, then the INT 14h substitute and the chips that refer to them, and joins the
 * waiter last. From then on control returns through delivery_point(), called by the bus hook or by
 * DeliverySource. The bits of work_, set for the PIC and the signal check, tell the bus whether
 * that call is needed.
 */
#include "platform/io_side.h"

#include <cstdio>
#include <cstdlib>

#include "platform/core/host_settings.h"
#include "platform/pc/pic_8259_registers.h"

namespace platform {

namespace {

// The pointers are borrowed from `lines` and stay null for ports without a line.
std::array<SerialBackend*, IoSide::kPortCount> raw_lines(
    const std::array<std::unique_ptr<HostLine>, IoSide::kPortCount>& lines) {
  std::array<SerialBackend*, IoSide::kPortCount> raw{};
  for (std::size_t i = 0; i < lines.size(); ++i) raw[i] = lines[i].get();
  return raw;
}

static_assert(IoSide::kPortCount == host_settings::kComPorts);

// Unset and malformed values both give null, but only a malformed one sets the flag, which
// missing_line_text() later turns into different wording. An empty `env` counts as every variable
// being unset.
std::unique_ptr<HostLine> make_line(int port, const EnvLookup& env, Waiter& waiter,
                                    const NoticeSink& notices, bool& malformed) {
  const std::string name = host_settings::com_variable(port);
  const auto value = env ? env(name) : std::nullopt;
  if (!value) return nullptr;
  std::string error;
  auto setting = parse_line_setting(*value, error);
  if (!setting) {
    malformed = true;
    if (notices) {
      notices(name + ": malformed value \"" + *value + "\": " + error +
              "; the port is taken as having no line");
    }
    return nullptr;
  }
  return std::make_unique<HostLine>(name, std::move(*setting), waiter, notices);
}

}  // namespace

EnvLookup host_environment() {
  return [](const std::string& name) -> std::optional<std::string> {
    const char* value = std::getenv(name.c_str());
    if (!value) return std::nullopt;
    return std::string(value);
  };
}

// `notices` is moved from first, so the later members use notices_. The lambda also writes
// malformed_, which must stay declared before lines_: initialised after it, its flags would be
// cleared again.
IoSide::IoSide(const EnvLookup& env, Waiter& waiter, NoticeSink notices)
    : waiter_(waiter),
      notices_(std::move(notices)),
      bus_(notices_),
      lines_([&] {
        std::array<std::unique_ptr<HostLine>, kPortCount> lines;
        for (int port = 1; port <= kPortCount; ++port) {
          lines[port - 1] = make_line(port, env, waiter, notices_, malformed_[port - 1]);
        }
        return lines;
      }()),
      int14_(raw_lines(lines_), waiter) {
  bus_.attach(pic8259::kCommandPort, 2, interrupts_.pic());
  bus_.set_delivery_hook([this] { delivery_point(); }, &work_, nullptr);
  interrupts_.pic().set_work_flag(&work_, kPicWork);

  for (int port = 1; port <= kPortCount; ++port) {
    HostLine* line = lines_[port - 1].get();
    // Base and IRQ are overridden separately: a COM3 line whose setting gives only IRQ 5 keeps the
    // table's base 3E8h.
    ComPortPlace place = kComPortTable[port - 1];
    if (line && line->setting().base) place.base = *line->setting().base;
    if (line && line->setting().irq) place.irq = *line->setting().irq;
    if (!line && notices_) {
      no_lines_[port - 1].set_open_notice(
          [this, port] { notices_(missing_line_text(port, false)); });
    }
    SerialBackend& backend = line ? static_cast<SerialBackend&>(*line) : no_lines_[port - 1];
    chips_[port - 1] =
        std::make_unique<Uart8250>(interrupts_.pic(), static_cast<unsigned>(port - 1), place, backend);
  }
  // Chips placed by ",base=" go on the bus first: a board that moved a port
  // there means that chip, not the table's one that would sit in the way.
  for (const bool moved : {true, false}) {
    for (int port = 1; port <= kPortCount; ++port) {
      HostLine* line = lines_[port - 1].get();
      // A port without a line counts as not moved. With COM1 moved to 2F8h, the first pass
      // attaches it there and the second fails to attach COM2's table chip, with no notice because
      // `moved` is false.
      if ((line && line->setting().base.has_value()) != moved) continue;
      Uart8250& chip = *chips_[port - 1];
      if (!bus_.attach(chip.base(), uart8250::kRegisterCount, chip) && moved && notices_) {
        char text[160];
        std::snprintf(text, sizeof text,
                      "DOORKIT_COM%d: base=%X overlaps another device; that chip is not on the bus",
                      port, chip.base());
        notices_(text);
      }
    }
  }

  if (notices_) {
    int14_.set_missing_line_notice([this](std::uint16_t dx) {
      // DX counts ports from 0 and the texts from 1, so DX 0 is reported as port 1 and DX 8 gets
      // the out-of-range text.
      if (dx < kPortCount) {
        notices_(missing_line_text(dx + 1, true));
      } else {
        notices_("FOSSIL port " + std::to_string(dx) + ": only ports 0-" +
                 std::to_string(kPortCount - 1) + " (COM1-COM" + std::to_string(kPortCount) +
                 ") have a line, " + host_settings::com_variable(1) + ".." +
                 host_settings::com_variable(kPortCount));
      }
    });
  }

  for (auto& line : lines_) {
    if (line) waiter_.add(*line);
  }
  waiter_.add(delivery_);
}

std::string IoSide::missing_line_text(int port, bool fossil) const {
  const std::string name = host_settings::com_variable(port);
  std::string text = name + (malformed_[port - 1] ? " has no usable value: " : " is not set: ");
  text += fossil ? "the FOSSIL substitute answers as loaded only for a port with a line"
                 : "COM" + std::to_string(port) +
                       " has no line, so the caller gets nothing and "
                       "the door runs as without carrier";
  text += "; set " + name +
          " to the caller's line (fd:N, stdio, tcp:HOST:PORT, "
          "tcp-listen:ADDR:PORT or a device path)";
  std::string others;
  for (int other = 1; other <= kPortCount; ++other) {
    if (lines_[other - 1])
      others += (others.empty() ? "" : ", ") + host_settings::com_variable(other);
  }
  if (!others.empty()) text += "; set now: " + others;
  return text;
}

IoSide::~IoSide() {
  // The waiter outlives this object, so it must let go of these members before they are destroyed.
  waiter_.remove(delivery_);
  for (auto& line : lines_) {
    if (line) waiter_.remove(*line);
  }
}

void IoSide::set_signal_check(std::function<void()> check, const std::atomic<int>* pending) {
  signal_check_ = check;
  // Without a pending word nothing could tell the bus that a check is due, so the bit keeps work_
  // non-zero and port accesses go on reaching delivery_point().
  if (signal_check_ && !pending) {
    work_ |= kCheckAlways;
  } else {
    work_ &= ~kCheckAlways;
  }
  bus_.set_delivery_hook([this] { delivery_point(); }, &work_, signal_check_ ? pending : nullptr);
  for (auto& line : lines_) {
    if (line) line->set_signal_check(check);
  }
  int14_.set_signal_check(check);
}

void IoSide::delivery_point() {
  // The check comes first and may throw, which leaves the interrupts undelivered at this point.
  if (!interrupts_.in_handler() && signal_check_) signal_check_();
  interrupts_.deliver();
}

void IoSide::DeliverySource::on_fds(std::span<const pollfd>) {
  if (!io_.bus_.inside_access()) io_.delivery_point();
}

}  // namespace platform
