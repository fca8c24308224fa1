#include "platform/LargeBlocks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace trawler {
namespace {

// Blocks on both sides of the bound: every byte asked for is there, a large
// block starts on a huge-page bound, and giving each back leaves the others
// whole.
TEST(LargeBlocks, BlocksOnBothSidesOfTheBound) {
  const size_t sizes[] = {1, kLargeBlockBytes - 1, kLargeBlockBytes, kLargeBlockBytes + 1, 3 * kLargeBlockBytes + 5};
  std::vector<char*> blocks;
  for (size_t i = 0; i < std::size(sizes); ++i) {
    char* block = static_cast<char*>(AllocateLargeBlock(sizes[i]));
    ASSERT_NE(block, nullptr);
    if (sizes[i] >= kLargeBlockBytes) {
      EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % kLargeBlockBytes, 0u) << i;
    }
    std::memset(block, static_cast<int>('a' + i), sizes[i]);
    blocks.push_back(block);
  }
  for (size_t i = 0; i < std::size(sizes); i += 2) FreeLargeBlock(blocks[i], sizes[i]);
  for (size_t i = 1; i < std::size(sizes); i += 2) {
    EXPECT_EQ(blocks[i][0], static_cast<char>('a' + i));
    EXPECT_EQ(blocks[i][sizes[i] - 1], static_cast<char>('a' + i));
    FreeLargeBlock(blocks[i], sizes[i]);
  }
}

// A vector that grows from heap blocks into large ones keeps its elements.
TEST(LargeBlocks, VectorGrowsAcrossTheBound) {
  std::vector<std::string, TLargeBlockAllocator<std::string>> texts;
  const size_t count = 3 * kLargeBlockBytes / sizeof(std::string);
  for (size_t i = 0; i < count; ++i) texts.push_back(std::to_string(i) + (i % 1000 == 0 ? std::string(40, 'x') : ""));
  for (size_t i = 0; i < count; i += 997)
    EXPECT_EQ(texts[i], std::to_string(i) + (i % 1000 == 0 ? std::string(40, 'x') : "")) << i;
}

}  // namespace
}  // namespace trawler
