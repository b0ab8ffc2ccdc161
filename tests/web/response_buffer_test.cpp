/*
 * Pins down how the response buffer grows, empties and shortens. Capacity starts at 128 and
 * doubles as appended bytes need it, while view() shows just the bytes held. Emptying comes in two
 * strengths: one keeps the grown block for reuse, the other returns to the starting size.
 */
#include "web/response_buffer.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(ResponseBuffer, StartsAt128AlsoWhenAskedForNothing)
{
    EXPECT_EQ(ResponseBuffer().capacity(), 128u);
    EXPECT_EQ(ResponseBuffer(0).capacity(), 128u);
    EXPECT_EQ(ResponseBuffer(0).size(), 0u);
}

TEST(ResponseBuffer, DoublesUntilTheBytesFitAndKeepsThemInOrder)
{
    ResponseBuffer buffer;
    ASSERT_TRUE(buffer.append(std::string(100, 'a')));
    EXPECT_EQ(buffer.capacity(), 128u);
    ASSERT_TRUE(buffer.append(std::string(29, 'b'))); // 129 bytes
    EXPECT_EQ(buffer.capacity(), 256u);
    ASSERT_TRUE(buffer.append(std::string(1000, 'c'))); // 1129 bytes: 256 -> 2048 in one go
    EXPECT_EQ(buffer.capacity(), 2048u);
    EXPECT_EQ(buffer.view(), std::string(100, 'a') + std::string(29, 'b') + std::string(1000, 'c'));
    // The length is given because the first byte is zero; a plain literal would end there. Offset
    // 1129 below is 100 + 29 + 1000.
    ASSERT_TRUE(buffer.append(std::string_view("\0z", 2)));
    EXPECT_EQ(buffer.view().substr(1129), std::string_view("\0z", 2));
}

TEST(ResponseBuffer, ClearKeepsTheBlockResetGoesBackTo128)
{
    ResponseBuffer buffer;
    ASSERT_TRUE(buffer.append(std::string(500, 'x')));
    buffer.clear();
    EXPECT_EQ(buffer.size(), 0u);
    // 500 bytes took the block from 128 over 256 to 512.
    EXPECT_EQ(buffer.capacity(), 512u);
    ASSERT_TRUE(buffer.append("again"));
    EXPECT_EQ(buffer.view(), "again");
    buffer.reset();
    EXPECT_EQ(buffer.size(), 0u);
    EXPECT_EQ(buffer.capacity(), 128u);
}

TEST(ResponseBuffer, TruncateDropsOnlyTheTail)
{
    ResponseBuffer buffer;
    ASSERT_TRUE(buffer.append("first|second"));
    buffer.truncate(5);
    EXPECT_EQ(buffer.view(), "first");
    // A length beyond the 5 bytes held changes nothing; truncating never extends.
    buffer.truncate(50);
    EXPECT_EQ(buffer.view(), "first");
}

} // namespace
