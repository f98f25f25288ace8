// The PC's I/O port bus: devices sit on address ranges; IN and OUT reach them.
// An address where nothing sits reads FFh, as an empty ISA bus does.
//
// Every access is a delivery point: once the device has answered, the bus calls
// its delivery hook (set by the IoSide), where pending hardware interrupts run.
#pragma once

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/line_sink.h"

namespace platform {

enum class PortAccess { Read, Write };

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual std::uint8_t in(std::uint16_t port) = 0;
  virtual void out(std::uint16_t port, std::uint8_t value) = 0;
  // The register this access reaches as the chip decodes it now (DLAB and the like).
  virtual std::string_view register_name(std::uint16_t port, PortAccess access) const = 0;
};

class PortBus {
 public:
  explicit PortBus(LineSink notices) : notices_(std::move(notices)) {}
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Puts `device` on ports first .. first + count - 1; false (and nothing
  // attached) when a device already sits on one of them.
  bool attach(std::uint16_t first, std::uint16_t count, PortDevice& device);
  PortDevice* device_at(std::uint16_t port) const;

  std::uint8_t in(std::uint16_t port);
  void out(std::uint16_t port, std::uint8_t value);

  // Called after every access, once the device has answered.
  void set_delivery_hook(std::function<void()> hook) { delivery_hook_ = std::move(hook); }
  // One line per access ("in  3FDh LSR 60h", "out 3FBh LCR 83h"); nullptr: off.
  void set_trace(LineSink sink) { trace_ = std::move(sink); }
  // True while a device is answering an access: a wait inside one (a line that
  // opens and waits for its caller) must not run interrupt handlers.
  bool inside_access() const { return inside_access_ > 0; }

 private:
  struct Range {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    PortDevice* device = nullptr;
  };
  void report_empty(std::uint16_t port);
  void trace(PortAccess access, std::uint16_t port, const PortDevice* device, std::uint8_t value);

  LineSink notices_;
  LineSink trace_;
  std::function<void()> delivery_hook_;
  std::vector<Range> ranges_;
  mutable std::size_t last_ = 0;  // the range of the latest access
  bool empty_reported_ = false;
  int inside_access_ = 0;
};

}  // namespace platform
