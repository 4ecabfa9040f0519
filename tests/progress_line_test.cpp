/*
 * Checks the percentage, the progress line made from it, and the search for the next count at
 * which that line changes. Small cases are compared with figures written out in tables; larger
 * sweeps take snprintf's "%1.2f", or the line at neighbouring counts, as the reference. Both go
 * through two small helpers, one giving the tested line for a count and a length, the other the
 * line snprintf would give. The random sweeps use fixed seeds, so a failure comes back on the next
 * run.
 */
#include "shell/progress_line.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using zelbanik::shell::no_further_change;
using zelbanik::shell::next_text_change;
using zelbanik::shell::progress_percentage;
using zelbanik::shell::progress_text;

std::string line(std::uint64_t bytes_read, std::uint64_t length)
{
    return std::string(progress_text(progress_percentage(bytes_read, length)).view());
}

// The reference the tested text is held against: the stored float widened to double, which is
// exact, so snprintf rounds the same value that progress_text was given.
std::string printf_line(float percentage)
{
    char figure[32];
    std::snprintf(figure, sizeof figure, "%1.2f", static_cast<double>(percentage));
    return std::string("Končano: ") + figure + "%\r";
}

// figures[n - 1] belongs to count n, so each row needs exactly length entries: for length 4, count
// 3 looks up figures[2], "75.00".
struct lines_row {
    std::uint64_t length;
    std::vector<std::string> figures;  // for counts 1 to length
};

TEST(ProgressLine, ShowsTwoDecimalsOfTheShareRead)
{
    const lines_row rows[] = {
        {1, {"100.00"}},
        {3, {"33.33", "66.67", "100.00"}},
        {4, {"25.00", "50.00", "75.00", "100.00"}},
        {8, {"12.50", "25.00", "37.50", "50.00", "62.50", "75.00", "87.50", "100.00"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        for (std::uint64_t n = 1; n <= row.length; ++n)
            EXPECT_EQ(line(n, row.length), "Končano: " + row.figures[n - 1] + "%\r");
    }
}

struct figure_row {
    std::uint64_t bytes_read;
    std::uint64_t length;
    const char* figure;
};

TEST(ProgressLine, FiguresForLargeFilesTiesAndGrowingFiles)
{
    // Counts from here up no longer fit in 32 bits, so a narrowing anywhere in the calculation
    // would show in these rows.
    const std::uint64_t four_gib = 1ULL << 32;
    const figure_row rows[] = {
        {1, 300000, "0.00"},
        {300000, 300000, "100.00"},
        {299999, 300000, "100.00"},  // 99.9997 rounds up
        {1, 800, "0.12"},            // the stored 0.125 is a tie: to even
        {3, 800, "0.38"},            // 0.375 likewise
        {four_gib, 2 * four_gib, "50.00"},
        {four_gib + 1, four_gib + 1, "100.00"},
        {1, four_gib * 3, "0.00"},
        {four_gib * 3 / 4, four_gib * 3, "25.00"},
        {5, 4, "100.00"},  // the file grew while it was read
        {1, 0, "100.00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.bytes_read) + " of " + std::to_string(row.length));
        EXPECT_EQ(line(row.bytes_read, row.length), std::string("Končano: ") + row.figure + "%\r");
        // Holds the same count against snprintf too, so the table's figures and the reference
        // helper cannot drift apart unnoticed.
        EXPECT_EQ(line(row.bytes_read, row.length), printf_line(progress_percentage(row.bytes_read, row.length)));
    }
}

TEST(ProgressLine, PercentageIsTheQuotientTimesOneHundredStoredAsFloat)
{
    std::mt19937_64 random(7);
    for (int i = 0; i < 10000; ++i) {
        // Adding 1 keeps the length from being zero, and n below can reach the length itself, so a
        // full read is among the cases.
        const std::uint64_t length = 1 + random() % (1ULL << 40);
        const std::uint64_t n = random() % (length + 1);
        SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(length));
        // The comparison is exact, so the order matters: divide in double, multiply by 100, and
        // round to float once at the end. Another order may differ in the last bit.
        const auto expected = static_cast<float>(static_cast<double>(n) / static_cast<double>(length) * 100.0);
        EXPECT_EQ(progress_percentage(n, length), expected);
    }
}

// The line is formatted without printf; it must be what "%1.2f" makes of
// the stored float. Every hundredth from 0 to 100, and the floats on both
// sides of it and of the ties halfway to the next.
TEST(ProgressText, WritesEveryHundredthAsPrintfDoes)
{
    for (int h = 0; h <= 10000; ++h) {
        for (const double target : {h / 100.0, (h + 0.5) / 100.0}) {
            const auto f = static_cast<float>(target);
            // The upper neighbour is taken towards 200, so 100 gets one as well. It lies out of
            // range and is skipped below, as is the tie at 100.005.
            for (const float g : {std::nextafter(f, 0.0F), f, std::nextafter(f, 200.0F)}) {
                if (g < 0.0F || g > 100.0F) continue;
                const std::string got(progress_text(g).view());
                if (got != printf_line(g)) {
                    // One mismatch ends the test, as a systematic error would otherwise report
                    // tens of thousands of values.
                    ADD_FAILURE() << "for " << static_cast<double>(g) << ": " << got << " instead of " << printf_line(g);
                    return;
                }
            }
        }
    }
}

TEST(ProgressText, WritesRandomPercentagesAsPrintfDoes)
{
    std::mt19937_64 random(13);
    for (int i = 0; i < 1000000; ++i) {
        // Random bit patterns of floats from 0 to 100, and random shares.
        std::uint32_t bits = static_cast<std::uint32_t>(random() % 0x42C80001U);
        float f;
        std::memcpy(&f, &bits, sizeof f);
        // Odd rounds use a real share instead: the count is at most 100000 and the length at least
        // that, so the result stays within 100.
        if (i % 2) f = progress_percentage(random() % 100001, 100000 + random() % 1000);
        const std::string got(progress_text(f).view());
        if (got != printf_line(f)) {
            ADD_FAILURE() << "for " << static_cast<double>(f) << ": " << got << " instead of " << printf_line(f);
            return;
        }
    }
}

// Walking from change to change must give exactly the lines of walking
// byte by byte.
TEST(NextTextChange, FindsEveryChangeOfTheLineForSmallFiles)
{
    for (std::uint64_t length = 1; length <= 2500; ++length) {
        SCOPED_TRACE(length);
        std::uint64_t n = 1;
        std::string current = line(n, length);
        std::uint64_t expected_change = next_text_change(n, length);
        for (std::uint64_t m = 2; m <= length; ++m) {
            const std::string at_m = line(m, length);
            if (at_m != current) {
                // A prediction that comes too early is caught as well: it no longer matches at the
                // next real change, or at the end, where no_further_change is expected.
                ASSERT_EQ(expected_change, m);
                current = at_m;
                expected_change = next_text_change(m, length);
            }
        }
        EXPECT_EQ(expected_change, no_further_change);
    }
}

TEST(NextTextChange, IsTheFirstCountWithAnotherLineForLargeFiles)
{
    std::mt19937_64 random(11);
    for (const std::uint64_t length : {20000ULL, 300000ULL, 33554432ULL, (1ULL << 32) + 12345ULL, 1ULL << 40,
                                       (1ULL << 44) - 1, 1ULL << 44}) {
        for (int i = 0; i < 200; ++i) {
            const std::uint64_t n = 1 + random() % length;
            SCOPED_TRACE(std::to_string(n) + " of " + std::to_string(length));
            const std::uint64_t m = next_text_change(n, length);
            if (m == no_further_change) {
                // No further change means that n already shows the final line, as 299999 of 300000
                // does with "100.00".
                EXPECT_EQ(line(length, length), line(n, length));
                continue;
            }
            EXPECT_GT(m, n);
            EXPECT_NE(line(m, length), line(n, length));
            // Together with the check above this pins m: the line still stands one byte earlier
            // and differs at m.
            EXPECT_EQ(line(m - 1, length), line(n, length));
        }
    }
}

// Every change of a whole file, walked from change to change, for lengths
// where the float's rounding decides some of them.
TEST(NextTextChange, IsTheFirstCountWithAnotherLineAtEveryChange)
{
    for (const std::uint64_t length :
         {20000ULL, 20001ULL, 40000ULL, 99999ULL, 1ULL << 20, 3ULL * (1 << 20) + 1, 8ULL << 20, 1000000000ULL,
          (1ULL << 40) + 3, (1ULL << 44) - 1}) {
        SCOPED_TRACE(length);
        std::uint64_t n = 1;
        for (;;) {
            const std::uint64_t m = next_text_change(n, length);
            if (m == no_further_change) {
                EXPECT_EQ(line(length, length), line(n, length));
                break;
            }
            // ASSERT leaves the test on failure; without it, an m that does not advance would keep
            // this loop running for ever.
            ASSERT_GT(m, n);
            ASSERT_EQ(line(m - 1, length), line(n, length)) << "before the change at " << m;
            ASSERT_NE(line(m, length), line(n, length)) << "at the change at " << m;
            n = m;
        }
    }
}

}  // namespace
