// The PC's I/O port bus: devices sit on address ranges; IN and OUT reach them.
// An address where nothing sits reads FFh, as an empty ISA bus does.
//
// Every access is a delivery point: once the device has answered, the bus calls
// its delivery hook (set by the IoSide), where pending hardware interrupts run.
// Most points have nothing to do, so the owner of the hook keeps a word that
// says whether there is work; the bus reads it inline and calls the hook only
// then. An access to the device of the previous access stays inline too.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "platform/core/notice_sink.h"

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
  explicit PortBus(NoticeSink notices) : notices_(std::move(notices)) {}
  PortBus(const PortBus&) = delete;
  PortBus& operator=(const PortBus&) = delete;

  // Puts `device` on ports first .. first + count - 1; false (and nothing
  // attached) when a device already sits on one of them.
  bool attach(std::uint16_t first, std::uint16_t count, PortDevice& device);
  PortDevice* device_at(std::uint16_t port) const;

  std::uint8_t in(std::uint16_t port) {
    std::uint8_t value;
    if (recent(port)) {
      AccessScope scope(inside_access_);
      value = recent_->in(port);
    } else {
      value = in_elsewhere(port);
    }
    delivery_point();
    return value;
  }
  void out(std::uint16_t port, std::uint8_t value) {
    if (recent(port)) {
      AccessScope scope(inside_access_);
      recent_->out(port, value);
    } else {
      out_elsewhere(port, value);
    }
    delivery_point();
  }

  // The same accesses for a caller that knows which device answers `port` (a
  // driver and the chip it programs): a device of a final type is called
  // directly, so its register code inlines into the caller. A device that says
  // it can no longer wait inside an access (`settled()`: a chip whose line is
  // open) is called without the access scope. Tracing still takes the long
  // way, and every access is still a delivery point.
  // `kept` names the bits the caller looks at (a settled device may leave the
  // others out).
  template <class Device>
  [[gnu::always_inline]] std::uint8_t in_from(Device& device, std::uint16_t port,
                                              std::uint8_t kept = 0xFF) {
    std::uint8_t value;
    if (!tracing_ && device.settled()) [[likely]] {
      value = device.in_settled(port, kept);
    } else if (!tracing_) {
      AccessScope scope(inside_access_);
      value = device.in(port);
    } else {
      value = in_elsewhere(port);
    }
    delivery_point();
    return value;
  }
  template <class Device>
  [[gnu::always_inline]] void out_to(Device& device, std::uint16_t port, std::uint8_t value) {
    if (!tracing_ && device.settled()) [[likely]] {
      device.out_settled(port, value);
    } else if (!tracing_) {
      AccessScope scope(inside_access_);
      device.out(port, value);
    } else {
      out_elsewhere(port, value);
    }
    delivery_point();
  }

  // A run of accesses straight to one device (a driver's send loop), for a
  // caller that has checked `reaches_directly()`: while no trace is set and the
  // device stays settled, the run needs no check per access beyond the
  // delivery point, which every access still is.
  template <class Device>
  class Direct {
   public:
    Direct(PortBus& bus, Device& device)
        : bus_(bus), device_(device), work_(bus.work_), signal_(bus.signal_) {}
    // By the register's offset from the device's base.
    [[gnu::always_inline]] std::uint8_t in(std::uint16_t offset, std::uint8_t kept = 0xFF) {
      const std::uint8_t value = device_.in_register(offset, kept);
      deliver();
      return value;
    }
    [[gnu::always_inline]] void out(std::uint16_t offset, std::uint8_t value) {
      device_.out_register(offset, value);
      deliver();
    }

    // The delivery point of an access whose answer the caller took from the
    // device's own account of it (as Uart8250::SteadySend gives): true when
    // the hook ran, after which that account no longer holds.
    [[gnu::always_inline]] bool delivered() {
      if ((*work_ | static_cast<std::uint32_t>(signal_->load(std::memory_order_relaxed))) != 0)
          [[unlikely]] {
        bus_.run_delivery_hook();
        return true;
      }
      return false;
    }

    // The same for a run in which the owner's work word stays 0, as the
    // caller knows that nothing which sets it runs: only the signal word, which
    // a signal handler sets at any time, is looked at.
    [[gnu::always_inline]] bool delivered_without_work() {
      if (signal_->load(std::memory_order_relaxed) != 0) [[unlikely]] {
        bus_.run_delivery_hook();
        return true;
      }
      return false;
    }
    bool has_work() const { return *work_ != 0; }

   private:
    [[gnu::always_inline]] void deliver() { (void)delivered(); }
    PortBus& bus_;
    Device& device_;
    const std::uint32_t* work_;
    const std::atomic<int>* signal_;
  };
  template <class Device>
  bool reaches_directly(const Device& device) const {
    return !tracing_ && device.settled();
  }

  // `hook` is called after every access, once the device has answered, while
  // `*work` is nonzero or `*signal` (when given) is: the owner keeps those
  // words nonzero whenever the hook may have something to do.
  void set_delivery_hook(std::function<void()> hook, const std::uint32_t* work,
                         const std::atomic<int>* signal) {
    delivery_hook_ = std::move(hook);
    work_ = work ? work : &kAlwaysWork;
    signal_ = signal ? signal : &kNoSignal;
  }
  // One line per access ("in  3FDh LSR 60h", "out 3FBh LCR 83h"); nullptr: off.
  void set_trace(NoticeSink sink);
  // True while a device is answering an access: a wait inside one (a line that
  // opens and waits for its caller) must not run interrupt handlers.
  bool inside_access() const { return inside_access_ > 0; }

 private:
  struct Range {
    std::uint16_t first = 0;
    std::uint16_t count = 0;
    PortDevice* device = nullptr;
  };

  // Leaves `inside_access_` right even when a device's wait ends the door.
  class AccessScope {
   public:
    explicit AccessScope(int& depth) : depth_(depth) { ++depth_; }
    ~AccessScope() { --depth_; }
    AccessScope(const AccessScope&) = delete;
    AccessScope& operator=(const AccessScope&) = delete;

   private:
    int& depth_;
  };

  static constexpr std::uint32_t kAlwaysWork = 1;
  static constexpr std::atomic<int> kNoSignal{0};

  // The device of the previous access still answers `port` (never while tracing).
  bool recent(std::uint16_t port) const {
    return static_cast<std::uint16_t>(port - recent_first_) < recent_count_;
  }
  [[gnu::always_inline]] void delivery_point() {
    // One branch for the common case of nothing to do.
    if ((*work_ | static_cast<std::uint32_t>(signal_->load(std::memory_order_relaxed))) != 0 &&
        delivery_hook_) [[unlikely]]
      delivery_hook_();
  }
  void run_delivery_hook() {
    if (delivery_hook_) delivery_hook_();
  }
  const Range* range_at(std::uint16_t port) const;
  std::uint8_t in_elsewhere(std::uint16_t port);
  void out_elsewhere(std::uint16_t port, std::uint8_t value);
  void remember(const Range& range);
  void report_empty(std::uint16_t port);
  void trace(PortAccess access, std::uint16_t port, const PortDevice* device, std::uint8_t value);

  NoticeSink notices_;
  NoticeSink trace_;
  std::function<void()> delivery_hook_;
  const std::uint32_t* work_ = &kAlwaysWork;
  const std::atomic<int>* signal_ = &kNoSignal;
  std::vector<Range> ranges_;
  // The range of the latest access, for the inline path; count 0: none.
  PortDevice* recent_ = nullptr;
  std::uint16_t recent_first_ = 0;
  std::uint16_t recent_count_ = 0;
  bool empty_reported_ = false;
  bool tracing_ = false;
  int inside_access_ = 0;
};

}  // namespace platform
