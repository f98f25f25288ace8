#include "platform/io_side.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/core/door_clock.h"

namespace {

using namespace platform;

struct Rig {
  explicit Rig(std::map<std::string, std::string> env)
      : vars(std::move(env)),
        io([this](const std::string& name) -> std::optional<std::string> {
             const auto it = vars.find(name);
             if (it == vars.end()) return std::nullopt;
             return it->second;
           },
           waiter, [this](std::string_view l) { notices.emplace_back(l); }) {}
  std::map<std::string, std::string> vars;
  FakeClock clock;
  Waiter waiter{clock};
  std::vector<std::string> notices;
  IoSide io;
};

TEST(IoSide, ChipsSitAtTheTableOrWhereTheOptionsPutThem) {
  // Nothing is opened by construction or by these lookups, so fd:0 stays untouched.
  Rig rig({{"DOORKIT_COM2", "fd:0,base=3E0,irq=5"}, {"DOORKIT_COM3", "fd:0,base=3F8"}});
  EXPECT_TRUE(rig.notices.empty());
  auto& bus = rig.io.bus();
  EXPECT_EQ(bus.device_at(0x3E0), &rig.io.chip(2));
  EXPECT_EQ(rig.io.chip(2).irq(), 5);
  EXPECT_EQ(bus.device_at(0x3F8), &rig.io.chip(3)) << "a moved chip wins over the table's";
  EXPECT_EQ(rig.io.chip(3).irq(), 4);
  EXPECT_EQ(bus.device_at(0x2E8), &rig.io.chip(4));
  EXPECT_EQ(bus.device_at(0x5228 + 7), &rig.io.chip(8));
  EXPECT_EQ(bus.device_at(0x2F8), nullptr) << "COM2 moved away from its usual base";
  EXPECT_EQ(rig.io.chip(8).irq(), 3);
  EXPECT_NE(rig.io.line(2), nullptr);
  EXPECT_EQ(rig.io.line(1), nullptr);
}

TEST(IoSide, MalformedValueIsReportedAndTakenAsUnset) {
  Rig rig({{"DOORKIT_COM1", "tcp-listen:nowhere"}, {"DOORKIT_COM4", "stdio,irq=99"}});
  ASSERT_EQ(rig.notices.size(), 2u);
  EXPECT_NE(rig.notices[0].find("DOORKIT_COM1"), std::string::npos) << rig.notices[0];
  EXPECT_NE(rig.notices[1].find("DOORKIT_COM4"), std::string::npos) << rig.notices[1];
  EXPECT_EQ(rig.io.line(1), nullptr);
  EXPECT_EQ(rig.io.line(4), nullptr);
  EXPECT_EQ(rig.io.chip(4).irq(), 3);

  FossilRegs regs;
  regs.set_ah(0x04);
  rig.io.int14().call(regs);
  EXPECT_EQ(regs, FossilRegs{.ax = 0x0400}) << "no FOSSIL answers for an unset port";
}

TEST(IoSide, OverlappingMovedChipsAreReported) {
  Rig rig({{"DOORKIT_COM5", "fd:0,base=2F8"}, {"DOORKIT_COM6", "fd:0,base=2FC"}});
  EXPECT_EQ(rig.io.bus().device_at(0x2F8), &rig.io.chip(5));
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_NE(rig.notices[0].find("DOORKIT_COM6"), std::string::npos) << rig.notices[0];
}

}  // namespace
