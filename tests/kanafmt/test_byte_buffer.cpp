// The output's buffer: every length of piece, each copied by its own band
// of copies, appended across the growth of the room, and a piece of the
// buffer's own bytes appended as the room grows under it.
#include <gtest/gtest.h>

#include <string>

#include "tools/kanafmt/output.h"

namespace {

TEST(ByteBuffer, EveryLengthOfPieceAsAStringHoldsIt)
{
    byte_buffer b;
    std::string expected;
    for (size_t n = 0; n <= 80; n++) {
        std::string piece;
        for (size_t i = 0; i < n; i++)
            piece.push_back(static_cast<char>('!' + (n * 7 + i) % 90));
        b.append(piece);
        expected += piece;
        b.push_back('\n');
        expected += '\n';
        ASSERT_EQ(std::string_view(b), expected) << "after a piece of " << n;
    }
}

TEST(ByteBuffer, ItsOwnBytesAppendedAsItGrows)
{
    byte_buffer b;
    b.append(std::string(200, 'a') + std::string(56, 'b'));
    ASSERT_EQ(b.size(), b.capacity());
    b.append(std::string_view(b).substr(150, 100));
    EXPECT_EQ(std::string_view(b), std::string(200, 'a') + std::string(56, 'b') + std::string(50, 'a') +
                                       std::string(50, 'b'));
}

}  // namespace
