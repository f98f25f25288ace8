// What the tests and the test door (tty_test_door.cpp) agree on.
#pragma once

namespace ttydoor_test {

// Set in the environment, it makes this test program the test door.
inline constexpr char kDoorVariable[] = "TTYDOOR_TEST_DOOR";
// A file on a drive the board leaves unmapped: looking for it puts one notice
// on standard error while the door's screen is drawn.
inline constexpr char kUnmappedPath[] = "Q:\\NOWHERE.TXT";
inline constexpr char kUnmappedNotice[] = "DOS drive Q: has no mapping; set DOORKIT_DRIVE_Q";

}  // namespace ttydoor_test
