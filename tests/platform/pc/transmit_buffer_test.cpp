// The transmit buffer's writer side: room as the sender takes bytes out, the
// owner's switches, and bytes kept in order through a wrap and a growth.
#include "platform/pc/transmit_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using platform::TransmitBuffer;

void fill(TransmitBuffer& b, std::size_t count, std::uint8_t first = 0) {
  for (std::size_t i = 0; i < count; ++i) b.push(static_cast<std::uint8_t>(first + i));
}

std::vector<std::uint8_t> pending(const TransmitBuffer& b) {
  const TransmitBuffer::Pieces p = b.pieces();
  std::vector<std::uint8_t> all(p.first.begin(), p.first.end());
  all.insert(all.end(), p.second.begin(), p.second.end());
  return all;
}

// Room is known without the sender's tail while far from full; at the limit
// it must follow the tail both ways: none while full, room again once the
// sender has taken bytes, and full again after they are pushed back.
TEST(TransmitBuffer, RoomFollowsTheSenderAtTheLimit) {
  TransmitBuffer b(8);
  fill(b, 7);
  EXPECT_TRUE(b.has_room());
  b.push(7);
  EXPECT_FALSE(b.has_room()) << "full";
  b.pop(3);
  EXPECT_TRUE(b.has_room()) << "the sender took three";
  fill(b, 3, 8);
  EXPECT_FALSE(b.has_room()) << "full again, wrapped";
  EXPECT_EQ(pending(b), (std::vector<std::uint8_t>{3, 4, 5, 6, 7, 8, 9, 10}));
  b.clear();
  EXPECT_TRUE(b.has_room()) << "cleared";
  EXPECT_TRUE(b.empty());
}

TEST(TransmitBuffer, TheOwnersSwitchesDecideRoom) {
  struct Case {
    const char* name;
    bool held;
    bool dropping;
    std::size_t pushed;
    bool room;
    std::size_t kept;
  };
  const Case cases[] = {
      {"held, nearly empty", true, false, 1, false, 1},
      {"held, bytes still kept past full (it grows)", true, false, 10, false, 10},
      {"dropping", false, true, 10, true, 0},
      {"held and dropping", true, true, 3, true, 0},
  };
  for (const Case& c : cases) {
    TransmitBuffer b(8);
    b.hold(c.held);
    b.set_dropping(c.dropping);
    fill(b, c.pushed);
    EXPECT_EQ(b.has_room(), c.room) << c.name;
    EXPECT_EQ(b.pending(), c.kept) << c.name;
    b.hold(false);
    b.set_dropping(false);
    EXPECT_EQ(b.has_room(), b.pending() < b.capacity()) << c.name << ", released";
  }
}

// The byte asked to be heard of leaves the fast path once, and room is still
// told right meanwhile.
TEST(TransmitBuffer, TheNotifiedPushIsHeardOnce) {
  struct Owner final : TransmitBuffer::Owner {
    void make_room() override { ++room_asked; }
    void next_push_done() override { ++heard; }
    int room_asked = 0;
    int heard = 0;
  } owner;
  TransmitBuffer b(8, &owner);
  b.notify_next_push();
  EXPECT_TRUE(b.has_room());
  fill(b, 3);
  EXPECT_EQ(owner.heard, 1);
  EXPECT_EQ(owner.room_asked, 0);
  EXPECT_EQ(pending(b), (std::vector<std::uint8_t>{0, 1, 2}));
}

}  // namespace
