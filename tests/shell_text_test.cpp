#include "shell/answer.hpp"
#include "shell/conversions.hpp"
#include "shell/messages.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>

namespace {

using namespace zelbanik;

struct number_row {
    std::string token;
    std::optional<int> value;
};

TEST(ParseNumber, AcceptsOnlyWholeDecimalIntegersWithinInt)
{
    const number_row rows[] = {
        {"0", 0},
        {"7", 7},
        {"-1", -1},
        {"+3", 3},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", -2147483647 - 1},
        {"2147483648", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"4294967299", std::nullopt},  // would wrap to 3
        {"abc", std::nullopt},
        {"2x", std::nullopt},
        {"x2", std::nullopt},
        {"1.5", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"+-1", std::nullopt},
        {"-+1", std::nullopt},
        {"++1", std::nullopt},
        {"0x10", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.token);
        EXPECT_EQ(shell::parse_number(row.token), row.value);
    }
}

TEST(Messages, FillReplacesEachPlaceholderInOrder)
{
    EXPECT_EQ(shell::fill("a %s b %s c", {"1", "22"}), "a 1 b 22 c");
    EXPECT_EQ(shell::fill("%s%s", {"x", "%s"}), "x%s");
    EXPECT_EQ(shell::fill("100% %s", {"z"}), "100% z");
}

TEST(Messages, ShowCharactersPrintableOrByCode)
{
    EXPECT_EQ(shell::shown_character('G'), "»G«");
    EXPECT_EQ(shell::shown_character(0x00), "s kodo 0x00");
    EXPECT_EQ(shell::shown_character(' '), "s kodo 0x20");
    EXPECT_EQ(shell::shown_character(0xFF), "s kodo 0xFF");
    EXPECT_EQ(shell::shown_character(0x7F), "s kodo 0x7F");
}

TEST(Messages, CommonCausesAreToldInSlovenianOthersInTheSystemsWords)
{
    EXPECT_EQ(shell::reason_text(console::error_from_errno(ENOENT)), "datoteka ali mapa ne obstaja");
    EXPECT_EQ(shell::reason_text(console::error_from_errno(EACCES)), "ni dovoljenja");
    EXPECT_EQ(shell::reason_text(console::error_from_errno(EISDIR)), "to je mapa");
    EXPECT_EQ(shell::reason_text(console::error_from_errno(ENOSPC)), "disk je poln");
    EXPECT_EQ(shell::reason_text(console::error_from_errno(EIO)), std::strerror(EIO));
}

TEST(Conversions, MenuNumbersSelectDirectionAndSystem)
{
    using codec::digit_system;
    const struct {
        int menu;
        shell::direction way;
        digit_system system;
    } rows[] = {
        {1, shell::direction::encode, digit_system::binary},      {2, shell::direction::decode, digit_system::binary},
        {3, shell::direction::encode, digit_system::hexadecimal}, {4, shell::direction::decode, digit_system::hexadecimal},
        {5, shell::direction::encode, digit_system::octal},       {6, shell::direction::decode, digit_system::octal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.menu);
        const auto c = shell::conversion_for(row.menu);
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->way, row.way);
        EXPECT_EQ(c->system, row.system);
    }
    EXPECT_FALSE(shell::conversion_for(0).has_value());
    EXPECT_FALSE(shell::conversion_for(7).has_value());
}

}  // namespace
