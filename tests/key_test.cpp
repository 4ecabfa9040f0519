#include "console/key.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelbanik::console::key_progress;
using zelbanik::console::key_state;

struct key_row {
    std::string bytes;
    key_progress expected;
};

TEST(KeyState, KnowsWhenTheBytesOfOneKeyAreAllIn)
{
    const key_row rows[] = {
        {"", key_progress::incomplete},
        {"x", key_progress::complete},
        {"\n", key_progress::complete},
        {"\x1b", key_progress::incomplete},          // ESC alone: wait briefly for more
        {"\x1b[", key_progress::incomplete},
        {"\x1b[A", key_progress::complete},          // arrow up
        {"\x1b[1", key_progress::incomplete},
        {"\x1b[15~", key_progress::complete},        // F5
        {"\x1b[1;5C", key_progress::complete},       // ctrl + arrow right
        {"\x1b[[", key_progress::incomplete},
        {"\x1b[[A", key_progress::complete},         // F1 on the Linux console
        {"\x1bO", key_progress::incomplete},
        {"\x1bOP", key_progress::complete},          // F1 in xterm
        {"\x1bx", key_progress::complete},           // alt + x
        {"\xC5", key_progress::incomplete},          // first byte of š
        {"\xC5\xA1", key_progress::complete},
        {"\xE2\x82", key_progress::incomplete},      // two bytes of €
        {"\xE2\x82\xAC", key_progress::complete},
        {"\xF0\x9F\x98", key_progress::incomplete},
        {"\xF0\x9F\x98\x80", key_progress::complete},
        {"\xC5x", key_progress::complete},           // a cut letter ends early
        {"\xA1", key_progress::complete},            // a stray continuation byte
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(key_state({reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size()}),
                  row.expected);
    }
}

}  // namespace
