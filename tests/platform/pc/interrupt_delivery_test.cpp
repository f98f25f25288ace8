/*
 * Drives a serial chip, the interrupt controller and the vector table together, then the table,
 * the controller and the port bus by themselves. An arriving byte raises the chip's request; it
 * reaches the hooked handler at the next port access or wait, provided that the chip, the
 * controller's mask and the interrupt flag let it through. The handler stores the byte in a
 * bounded ring and ends the interrupt, which makes way for the next byte.
 */
#include <gtest/gtest.h>

#include "common/io_rig.h"
#include "platform/pc/interrupts.h"
#include "platform/pc/pic_8259.h"

namespace {

using namespace platform;
using namespace platform::uart8250;
using test_common::IoRig;

TEST(InterruptDelivery, OnlyWithTheFlagSetAndAtDeliveryPoints) {
  IoRig rig;
  rig.hook_receiver(100);
  rig.open_port();
  rig.line.arrive("a");
  EXPECT_EQ(rig.calls, 0) << "a byte arriving is no delivery point";
  rig.io.interrupts().disable();
  // The scratch register has no effect on interrupts, so reading it serves as a bare delivery
  // point throughout these tests.
  rig.in(kScr);
  EXPECT_EQ(rig.calls, 0) << "interrupts disabled";
  rig.io.interrupts().enable();
  EXPECT_EQ(rig.calls, 0) << "STI alone delivers nothing";
  rig.in(kScr);
  EXPECT_EQ(rig.ring, "a");
  EXPECT_TRUE(rig.io.interrupts().enabled()) << "IRET gives the flag back";

  rig.line.arrive("b");
  rig.waiter.poll_now();
  EXPECT_EQ(rig.ring, "ab") << "waits deliver too";
}

// Each row after the first closes one gate or withholds the byte. The first shows that OUT2 alone
// is enough, without DTR and RTS.
TEST(InterruptDelivery, IrqLineNeedsIerOut2AndAnOpenMask) {
  struct Case {
    std::uint8_t ier;
    std::uint8_t mcr;
    bool unmasked;
    bool byte;
    bool line_high;
    bool delivered;
  };
  // clang-format off
  const Case cases[] = {
      {0x01, 0x08, true,  true,  true,  true },
      {0x00, 0x0B, true,  true,  false, false},  // received-data interrupt off
      {0x0E, 0x0B, true,  true,  false, false},  // the other sources raise nothing
      {0x01, 0x03, true,  true,  false, false},  // OUT2 off: line not on the bus
      {0x01, 0x0B, false, true,  true,  false},  // masked at the 8259
      {0x01, 0x0B, true,  false, false, false},  // nothing received
  };
  // clang-format on
  for (const Case& c : cases) {
    IoRig rig;
    rig.hook_receiver(100);
    rig.out(kIer, c.ier);
    rig.out(kMcr, c.mcr);
    // E8h has bit 4 clear, which opens IRQ 4.
    if (c.unmasked) rig.io.bus().out(0x21, 0xE8);
    if (c.byte) rig.line.arrive("z");
    rig.in(kScr);
    // After a delivery the line is low again, because the handler took the byte that held it up.
    EXPECT_EQ(rig.io.pic().line_high(4), c.line_high && !c.delivered)
        << int(c.ier) << " " << int(c.mcr);
    EXPECT_EQ(rig.ring, c.delivered ? "z" : "") << int(c.ier) << " " << int(c.mcr);
    if (c.line_high && !c.delivered) {
      // A masked request stays visible to a driver that polls the chip.
      EXPECT_EQ(rig.in(kIir), kIirReceivedData);
    }
  }
}

TEST(InterruptDelivery, OneRunPerByteNeverReentered) {
  IoRig rig;
  rig.hook_receiver(100);
  rig.open_port();
  rig.line.arrive("xyz");
  rig.in(kScr);
  EXPECT_EQ(rig.ring, "xyz");
  EXPECT_EQ(rig.calls, 3);
  EXPECT_EQ(rig.max_depth, 1) << "the handler's own accesses did not re-enter it";
  EXPECT_EQ(rig.io.pic().in_service(), 0);
}

// Without an end of interrupt, IRQ 4 stays in service and blocks its own level, so "y" waits
// however many delivery points pass.
TEST(InterruptDelivery, LevelStaysInServiceUntilEndOfInterrupt) {
  IoRig rig;
  rig.hook_receiver(100);
  rig.send_eoi = false;
  rig.open_port();
  rig.line.arrive("xy");
  rig.in(kScr);
  rig.in(kScr);
  EXPECT_EQ(rig.ring, "x");
  EXPECT_EQ(rig.io.pic().in_service(), 0x10);
  rig.send_eoi = true;
  rig.io.bus().out(0x20, 0x20);
  EXPECT_EQ(rig.ring, "xy") << "the EOI's own access is the next delivery point";
}

TEST(InterruptDelivery, ByteHeldWhileTheRingIsFullArrivesOnceRoomIsMade) {
  IoRig rig;
  rig.hook_receiver(2);
  rig.open_port();
  // With room for two, "12" goes to the ring, "3" is held in the chip and "45" stays in the line.
  rig.line.arrive("12345");
  rig.in(kScr);
  EXPECT_EQ(rig.ring, "12");
  EXPECT_EQ(rig.line.input.size(), 2u) << "the third byte stays in RBR, the others in the line";
  EXPECT_EQ(rig.in(kLsr)&kLsrDataReady, kLsrDataReady);

  // While full, each delivery point offers the held byte once: no loop.
  for (int i = 0; i < 3; ++i) {
    // The handler runs but leaves the byte unread when the ring is full, so the request stays up
    // for the next delivery point.
    const int before = rig.calls;
    rig.in(kScr);
    EXPECT_EQ(rig.calls, before + 1);
  }
  rig.waiter.poll_now();
  EXPECT_EQ(rig.line.input.size(), 2u);

  std::string taken;
  // Taking "1" makes room for "3", taking "2" for "4", and so on, which keeps the order and loses
  // nothing.
  while (taken.size() < 5) {
    ASSERT_FALSE(rig.ring.empty());
    taken += rig.ring.front();  // the main flow takes one byte ...
    rig.ring.erase(0, 1);
    rig.in(kMsr);  // ... and the next delivery point refills the ring
  }
  EXPECT_EQ(taken, "12345");
  EXPECT_TRUE(rig.line.input.empty());
}

// With no handler hooked, the default one masks IRQ 4; otherwise the unread byte would raise the
// same interrupt again at each delivery point.
TEST(InterruptDelivery, UnhookedInterruptIsMaskedAndEndedByTheBios) {
  IoRig rig;
  rig.open_port();
  rig.line.arrive("a");
  rig.in(kScr);
  EXPECT_EQ(rig.io.pic().mask() & 0x10, 0x10);
  EXPECT_EQ(rig.io.pic().in_service(), 0);
  EXPECT_TRUE(rig.io.chip(1).data_ready()) << "the byte is still there for a driver";
}

TEST(InterruptVectors, SaveHookAndRestore) {
  InterruptVectorTable vectors;
  const FarAddress saved = vectors.get(0x0C);
  EXPECT_EQ(saved, InterruptVectorTable::kBiosUnexpectedIrq);
  EXPECT_EQ(vectors.get(0x14), InterruptVectorTable::kBiosIret);
  // False means that no added routine stands at the address, as for the BIOS defaults and for the
  // address past the routine below.
  EXPECT_FALSE(vectors.run(saved));

  int hits = 0;
  const FarAddress mine = vectors.add_routine([](void* ctx) { ++*static_cast<int*>(ctx); }, &hits);
  EXPECT_NE(mine, saved);
  vectors.set(0x0C, mine);
  EXPECT_TRUE(vectors.run(vectors.get(0x0C)));
  EXPECT_EQ(hits, 1);
  vectors.set(0x0C, saved);
  EXPECT_EQ(vectors.get(0x0C), saved);
  EXPECT_FALSE(vectors.run(FarAddress{mine.segment, static_cast<std::uint16_t>(mine.offset + 16)}));
}

TEST(Pic8259, PriorityInServiceAndEndOfInterrupt) {
  Pic8259 pic;
  pic.out(0x21, 0x00);
  // The arguments are the IRQ, the source that drives it and the level; sources are kept apart so
  // that several chips can share one line.
  pic.set_line(5, 0, true);
  pic.set_line(3, 1, true);
  EXPECT_EQ(pic.in(0x20), 0x28) << "IRR is read by default";
  EXPECT_EQ(pic.pending(), 3);
  pic.acknowledge(3);
  EXPECT_EQ(pic.pending(), std::nullopt) << "IRQ 5 waits behind IRQ 3 in service";
  pic.out(0x20, 0x0B);
  EXPECT_EQ(pic.in(0x20), 0x08) << "OCW3 selected ISR";
  pic.set_line(1, 2, true);
  EXPECT_EQ(pic.pending(), 1) << "a higher level may interrupt";
  pic.acknowledge(1);
  pic.out(0x20, 0x20);
  EXPECT_EQ(pic.in_service(), 0x08) << "non-specific EOI ends the highest level";
  // 63h is a specific end of interrupt (60h) for level 3.
  pic.out(0x20, 0x63);
  EXPECT_EQ(pic.in_service(), 0x00) << "specific EOI";
  EXPECT_EQ(pic.pending(), 5);

  pic.set_line(5, 0, false);
  pic.set_line(5, 0, true);
  pic.set_line(5, 3, true);  // a second chip on the same line makes no new edge
  pic.acknowledge(5);
  pic.out(0x20, 0x20);
  // Source 3 still holds the line high, but a request needs a rising edge, so nothing is pending
  // after the end of interrupt.
  pic.set_line(5, 0, false);
  EXPECT_TRUE(pic.line_high(5));
  EXPECT_EQ(pic.pending(), std::nullopt);
  pic.set_line(9, 0, true);  // no slave controller
  EXPECT_EQ(pic.requests(), 0);
}

// After ICW1 the next three writes to 21h belong to the initialisation; the fourth, FBh, is a mask
// again.
TEST(Pic8259, InitialisationWordsAreNotTakenForAMask) {
  Pic8259 pic;
  pic.out(0x20, 0x11);  // ICW1: cascade, ICW4 needed
  pic.out(0x21, 0x10);  // ICW2: vectors from 10h
  pic.out(0x21, 0x04);  // ICW3
  pic.out(0x21, 0x01);  // ICW4
  EXPECT_EQ(pic.mask(), 0x00);
  EXPECT_EQ(pic.vector_base(), 0x10);
  pic.out(0x21, 0xFB);
  EXPECT_EQ(pic.mask(), 0xFB);
}

// Three accesses to two empty ports give a single notice, which names the first port touched.
TEST(PortBus, EmptyPortReadsFFAndIsReportedOnce) {
  IoRig rig;
  EXPECT_EQ(rig.io.bus().in(0x300), 0xFF);
  rig.io.bus().out(0x310, 0x12);
  EXPECT_EQ(rig.io.bus().in(0x310), 0xFF);
  ASSERT_EQ(rig.notices.size(), 1u);
  EXPECT_NE(rig.notices[0].find("300h"), std::string::npos) << rig.notices[0];
}

}  // namespace
