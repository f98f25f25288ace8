/*
 * Finds the device that owns a port and carries out the accesses the header's inline path does not
 * take. attach() fills the range table, in_elsewhere() and out_elsewhere() search it, and
 * remember() lets the next access to the same range stay inline. While a trace is set nothing is
 * remembered. The delivery hook is not run here; the inline callers run it after these functions
 * return.
 */
#include "platform/pc/port_bus.h"

#include <cstdio>

namespace platform {

bool PortBus::attach(std::uint16_t first, std::uint16_t count, PortDevice& device) {
  // Summed in 32 bits, so a range that ends at FFFFh gets end 10000h instead of wrapping to 0.
  const std::uint32_t end = std::uint32_t{first} + count;
  for (const Range& r : ranges_) {
    const std::uint32_t r_end = std::uint32_t{r.first} + r.count;
    if (first < r_end && r.first < end) return false;
  }
  ranges_.push_back(Range{first, count, &device});
  return true;
}

const PortBus::Range* PortBus::range_at(std::uint16_t port) const {
  for (const Range& r : ranges_) {
    if (port >= r.first && port - r.first < r.count) return &r;
  }
  return nullptr;
}

PortDevice* PortBus::device_at(std::uint16_t port) const {
  const Range* range = range_at(port);
  return range ? range->device : nullptr;
}

void PortBus::set_trace(NoticeSink sink) {
  trace_ = std::move(sink);
  tracing_ = static_cast<bool>(trace_);
  // Traced accesses all take the long way, which names the registers.
  recent_count_ = 0;
}

void PortBus::remember(const Range& range) {
  // A driver talks to one chip for long stretches: its next access stays inline.
  if (trace_) return;
  // Copies the fields rather than keeping the Range pointer, which a later attach() can invalidate
  // when ranges_ grows.
  recent_ = range.device;
  recent_first_ = range.first;
  recent_count_ = range.count;
}

std::uint8_t PortBus::in_elsewhere(std::uint16_t port) {
  const Range* range = range_at(port);
  std::uint8_t value = 0xFF;
  if (!range) {
    report_empty(port);
    trace(PortAccess::Read, port, nullptr, value);
    return value;
  }
  remember(*range);
  PortDevice* device = range->device;
  if (trace_) {
    // The name follows the state before the access (a read can change it).
    const std::string_view name = device->register_name(port, PortAccess::Read);
    {
      // The scope closes before the trace sink runs, so the sink is not counted as part of the
      // access.
      AccessScope scope(inside_access_);
      value = device->in(port);
    }
    char line[64];
    std::snprintf(line, sizeof line, "in  %03Xh %.*s %02Xh", port, static_cast<int>(name.size()),
                  name.data(), value);
    trace_(line);
  } else {
    AccessScope scope(inside_access_);
    value = device->in(port);
  }
  return value;
}

void PortBus::out_elsewhere(std::uint16_t port, std::uint8_t value) {
  const Range* range = range_at(port);
  if (!range) {
    report_empty(port);
    trace(PortAccess::Write, port, nullptr, value);
    return;
  }
  remember(*range);
  PortDevice* device = range->device;
  // Traced before the write, which can change what the port reaches: the interrupt controller's
  // ICW2 write moves it on to the next step.
  trace(PortAccess::Write, port, device, value);
  AccessScope scope(inside_access_);
  device->out(port, value);
}

void PortBus::report_empty(std::uint16_t port) {
  if (empty_reported_) return;
  // One notice for the life of the bus, reads and writes together.
  empty_reported_ = true;
  char line[128];
  std::snprintf(line, sizeof line,
                "No device at I/O port %03Xh: it reads FFh and ignores writes "
                "(further empty ports are not reported)",
                port);
  if (notices_) notices_(line);
}

void PortBus::trace(PortAccess access, std::uint16_t port, const PortDevice* device,
                    std::uint8_t value) {
  if (!trace_) return;
  const std::string_view name = device ? device->register_name(port, access) : "-";
  char line[64];
  std::snprintf(line, sizeof line, "%s %03Xh %.*s %02Xh",
                access == PortAccess::Read ? "in " : "out", port, static_cast<int>(name.size()),
                name.data(), value);
  trace_(line);
}

}  // namespace platform
