/*
 * Creates and frees the kit's door blocks, matching each take from the simulated heap with an
 * equal give, so the two stay in step.
 */
#include "doorkit/kit.h"

namespace doorkit {

void CreateBlocks(Kit& kit) {
  // Without this, the assignment below would destroy the old blocks while their bytes stayed taken
  // on the simulated heap.
  if (kit.blocks_created) FreeBlocks(kit);
  kit.blocks = DoorBlocks{};
  kit.blocks_created = true;
  kit.heap.take(kDoorBlocksBytes);
  kit.blocks.Session = std::make_unique<SessionState>();
  kit.heap.take(kSessionStateBytes);
  for (std::size_t b = 0; b < kit.blocks.StringBlocks.size(); ++b) {
    kit.blocks.StringBlocks[b] = std::make_unique<StringBlock>(kStringBlockEntries[b]);
    kit.heap.take(kStringBlockEntries[b] * 256);
  }
}

void FreeBlocks(Kit& kit) {
  // A repeated call gives nothing back twice.
  if (!kit.blocks_created) return;
  for (std::size_t b = 0; b < kit.blocks.StringBlocks.size(); ++b) {
    if (kit.blocks.StringBlocks[b]) {
      kit.blocks.StringBlocks[b].reset();
      kit.heap.give(kStringBlockEntries[b] * 256);
    }
  }
  if (kit.blocks.Session) {
    // From here until the next CreateBlocks, session() would dereference null.
    kit.blocks.Session.reset();
    kit.heap.give(kSessionStateBytes);
  }
  if (kit.screen_save) {
    kit.screen_save.reset();
    kit.heap.give(kScreenSaveBytes);
  }
  kit.heap.give(kDoorBlocksBytes);
  kit.blocks = DoorBlocks{};
  kit.blocks_created = false;
}

}  // namespace doorkit
