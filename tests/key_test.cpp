#include "console/key_bytes.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using zelbanik::console::key_completeness;
using zelbanik::console::key_state;
using namespace std::chrono_literals;

struct key_row {
    std::string bytes;
    key_completeness expected;
};

TEST(KeyState, KnowsWhenTheBytesOfOneKeyAreAllIn)
{
    const key_row rows[] = {
        {"", key_completeness::partial},
        {"x", key_completeness::whole},
        {"\n", key_completeness::whole},
        {"\x1b", key_completeness::partial},          // ESC alone: wait briefly for more
        {"\x1b[", key_completeness::partial},
        {"\x1b[A", key_completeness::whole},          // arrow up
        {"\x1b[1", key_completeness::partial},
        {"\x1b[15~", key_completeness::whole},        // F5
        {"\x1b[1;5C", key_completeness::whole},       // ctrl + arrow right
        {"\x1b[[", key_completeness::partial},
        {"\x1b[[A", key_completeness::whole},         // F1 on the Linux console
        {"\x1bO", key_completeness::partial},
        {"\x1bOP", key_completeness::whole},          // F1 in xterm
        {"\x1bx", key_completeness::whole},           // alt + x
        {"\xC5", key_completeness::partial},          // first byte of š
        {"\xC5\xA1", key_completeness::whole},
        {"\xE2\x82", key_completeness::partial},      // two bytes of €
        {"\xE2\x82\xAC", key_completeness::whole},
        {"\xF0\x9F\x98", key_completeness::partial},
        {"\xF0\x9F\x98\x80", key_completeness::whole},
        {"\xC5x", key_completeness::whole},           // a cut letter ends early
        {"\xA1", key_completeness::whole},            // a stray continuation byte
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes));
        EXPECT_EQ(key_state({reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size()}, 0ms),
                  row.expected);
    }
}

TEST(KeyState, AKeyLeftUnfinishedIsWholeOnceTheContinuationWaitIsOver)
{
    const struct {
        std::string bytes;
        std::chrono::milliseconds quiet;
        key_completeness expected;
    } rows[] = {
        {"", 1000ms, key_completeness::partial},   // nothing pressed yet: wait on
        {"\x1b", 49ms, key_completeness::partial},
        {"\x1b", 50ms, key_completeness::whole},    // the Escape key alone
        {"\x1b[1", 50ms, key_completeness::whole},  // a sequence cut short
        {"\xC5", 10ms, key_completeness::partial},
        {"\xC5", 60ms, key_completeness::whole},
        {std::string(16, '\x1b'), 0ms, key_completeness::whole},  // the longest key read
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.bytes) + " after " + std::to_string(row.quiet.count()) + " ms");
        EXPECT_EQ(key_state({reinterpret_cast<const std::uint8_t*>(row.bytes.data()), row.bytes.size()}, row.quiet),
                  row.expected);
    }
}

}  // namespace
