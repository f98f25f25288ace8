/*
 * Routes each port read or write to the device whose range holds the address, and answers for
 * addresses that have none. An access finds its device, runs it with the nesting depth raised and
 * an optional trace line, and calls the delivery hook last. The depth must be back down before
 * that hook, since inside_access() tells whether interrupt handlers may run.
 */
#include "platform/port_bus.h"

#include <cstdio>

namespace platform {

namespace {

// Leaves `inside_access_` right even when a device's wait ends the door.
class AccessScope {
 public:
  // A count, not a flag, so that an access made from within another one leaves the outer one
  // marked.
  explicit AccessScope(int& depth) : depth_(depth) { ++depth_; }
  ~AccessScope() { --depth_; }
  AccessScope(const AccessScope&) = delete;
  AccessScope& operator=(const AccessScope&) = delete;

 private:
  int& depth_;
};

}  // namespace

bool PortBus::attach(std::uint16_t first, std::uint16_t count, PortDevice& device) {
  // Ends are exclusive and held in 32 bits: FFF8h plus 8 is 10000h, which 16 bits would wrap to 0,
  // hiding an overlap. Ranges that only touch, such as 3F8h to 3FFh and one from 400h, are
  // accepted.
  const std::uint32_t end = std::uint32_t{first} + count;
  for (const Range& r : ranges_) {
    const std::uint32_t r_end = std::uint32_t{r.first} + r.count;
    if (first < r_end && r.first < end) return false;
  }
  // The bus keeps only a pointer, so the device must outlive its use here.
  ranges_.push_back(Range{first, count, &device});
  return true;
}

PortDevice* PortBus::device_at(std::uint16_t port) const {
  // A driver talks to one chip for long stretches: look where the last access went first.
  if (last_ < ranges_.size()) {
    const Range& r = ranges_[last_];
    if (port >= r.first && port - r.first < r.count) return r.device;
  }
  for (std::size_t i = 0; i < ranges_.size(); ++i) {
    const Range& r = ranges_[i];
    if (port >= r.first && port - r.first < r.count) {
      last_ = i;
      return r.device;
    }
  }
  return nullptr;
}

std::uint8_t PortBus::in(std::uint16_t port) {
  PortDevice* device = device_at(port);
  std::uint8_t value = 0xFF;
  if (device) {
    if (trace_) {
      // The name follows the state before the access (a read can change it).
      const std::string_view name = device->register_name(port, PortAccess::Read);
      {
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
  } else {
    report_empty(port);
    trace(PortAccess::Read, port, nullptr, value);
  }
  // The value is already fetched, so handlers run here cannot change what this read returns.
  if (delivery_hook_) delivery_hook_();
  return value;
}

void PortBus::out(std::uint16_t port, std::uint8_t value) {
  PortDevice* device = device_at(port);
  if (device) {
    // Traced first, because the write can change which register the port names.
    trace(PortAccess::Write, port, device, value);
    AccessScope scope(inside_access_);
    device->out(port, value);
  } else {
    report_empty(port);
    trace(PortAccess::Write, port, nullptr, value);
  }
  if (delivery_hook_) delivery_hook_();
}

void PortBus::report_empty(std::uint16_t port) {
  if (empty_reported_) return;
  // Set once for the life of the bus, whether or not a sink takes the notice.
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
  std::snprintf(line, sizeof line, "%s %03Xh %.*s %02Xh", access == PortAccess::Read ? "in " : "out",
                port, static_cast<int>(name.size()), name.data(), value);
  trace_(line);
}

}  // namespace platform
