// A conversion on a terminal, end to end: the progress lines arrive byte for
// byte as one line per byte would give them, and a request to stop is obeyed
// wherever the conversion is, and told truthfully.

#include "pty_session.hpp"
#include "screen_texts.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace std::chrono_literals;
using zelbanik::testing::eventually;
using zelbanik::testing::expect_part_converted;
using zelbanik::testing::hex_of;
using zelbanik::testing::printable;
using zelbanik::testing::process_state;
using zelbanik::testing::pty_session;
using zelbanik::testing::random_bytes;
using zelbanik::testing::same_bytes;
using zelbanik::testing::scratch_folder;
using zelbanik::testing::terminal_pair;
using namespace zelbanik::testing::screen_texts;

constexpr std::size_t block = 64 * 1024;  // the program's input block

// The seed of the random bytes these tests convert.
constexpr unsigned seed = 17;

// The lines of the first `count` bytes of a file of `length`, one per
// byte, as printf writes the stored percentage.
std::string lines_per_byte(std::uint64_t count, std::uint64_t length)
{
    std::string lines;
    char figure[32];
    for (std::uint64_t n = 1; n <= count; ++n) {
        const auto percentage = static_cast<float>(static_cast<double>(n) / static_cast<double>(length) * 100.0);
        std::snprintf(figure, sizeof figure, "%1.2f", static_cast<double>(percentage));
        lines.append("Končano: ").append(figure).append("%\r");
    }
    return lines;
}

// The text between the second prompt of a file and its key request.
std::string progress_shown(const std::string& output, const std::string& prompt)
{
    const std::size_t from = output.find(prompt + "\n");
    const std::size_t to = output.find(press_key);
    if (from == std::string::npos || to == std::string::npos || to < from) return "<no progress found>";
    return output.substr(from + prompt.size() + 1, to - from - prompt.size() - 1);
}

struct stream_row {
    const char* menu;
    std::string input;
    std::uint64_t lines;  // the bytes taken, each with its line
};

TEST(OnATerminal, TheProgressLinesArriveAsOneLinePerByteWouldWriteThem)
{
    const auto hex_with_bad_digit = [](std::size_t at) {
        std::string text(at - 1, '0');
        return text + "G" + std::string(100, '0');
    };
    const std::vector<stream_row> rows = {
        {"3", random_bytes(1, seed), 1},
        {"3", random_bytes(3, seed), 3},
        {"3", random_bytes(block - 1, seed), block - 1},
        {"3", random_bytes(block, seed), block},
        {"3", random_bytes(block + 1, seed), block + 1},
        {"3", random_bytes(2 * block + 1, seed), 2 * block + 1},
        {"3", random_bytes(300'007, seed), 300'007},
        // Decoding stops after the bad digit, in the second block.
        {"4", hex_with_bad_digit(block + 5), block + 5},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string("menu ") + row.menu + ", " + std::to_string(row.input.size()) + " bytes");
        scratch_folder folder;
        folder.write("in", row.input);
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type(std::string(row.menu) + " 1 in out\n");
        ASSERT_TRUE(program.wait_for(press_key, 60s));
        const std::string& prompt = row.menu == std::string("3") ? ask_hex : "(*.*): ";
        const std::string shown = progress_shown(program.output(), prompt);
        const std::string expected = lines_per_byte(row.lines, row.input.size());
        if (row.lines == row.input.size()) {
            EXPECT_PRED_FORMAT2(same_bytes, expected, shown);
            EXPECT_EQ(folder.read("out"), hex_of(row.input));
        } else {
            EXPECT_PRED_FORMAT2(same_bytes, expected, shown.substr(0, expected.size()));
            EXPECT_EQ(shown.find("\nNapaka:"), expected.size());
        }
    }
}

// --- Stops --------------------------------------------------------------

enum class place {
    mid_block,  // the console read as fast as it comes
    console_not_taking,  // the console unread, its buffer full
    output_device_blocking,  // the output a terminal nobody reads
    after_whole_file,  // the only block's lines held up; the end found after the stop
};

struct stop_row {
    place where;
    const char* name;
    std::size_t input_size;
};

void PrintTo(const stop_row& row, std::ostream* out) { *out << row.name; }

class StopDuringConversionOnATerminal : public testing::TestWithParam<std::tuple<stop_row, int>> {};

TEST_P(StopDuringConversionOnATerminal, IsObeyedAtOnceAndToldTruthfully)
{
    const auto& [row, signal_number] = GetParam();
    scratch_folder folder;
    const std::string input = random_bytes(row.input_size, seed);
    folder.write("in", input);
    // A terminal that nobody reads until the test does, named as the
    // output file: writing to it blocks.
    terminal_pair device;
    device.make_raw();
    const bool to_device = row.where == place::output_device_blocking;
    const std::string output = to_device ? device.slave_path : "out";
    pty_session program(folder.path());
    ASSERT_TRUE(program.wait_for(menu));
    program.type("3 1 in " + output + "\n");
    // Read only until the conversion is seen under way.
    ASSERT_TRUE(program.wait_until([&] { return program.output().find("Končano: ") != std::string::npos; }));
    const bool console_unread = row.where == place::console_not_taking || row.where == place::after_whole_file;
    if (console_unread) {
        // The program sleeps in a write the full terminal does not take.
        ASSERT_TRUE(eventually([&] { return process_state(program.pid()) == 'S'; }));
    } else if (to_device) {
        ASSERT_TRUE(program.wait_until([&] { return device.has_data(); }));
    }
    ::kill(program.pid(), signal_number);
    if (console_unread) {
        // It ends with nobody reading: its last words are given up.
        EXPECT_TRUE(eventually([&] { return process_state(program.pid()) == 'Z'; }))
            << "the program waits for its console";
    }
    const int status = program.wait_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    const std::string converted = to_device ? device.read_to_hang_up() : folder.read("out");
    const std::string all_digits = hex_of(input);
    const std::string& shown = program.output();
    const std::string tail = printable(shown.substr(shown.size() - std::min<std::size_t>(300, shown.size())));
    if (row.where == place::after_whole_file) {
        EXPECT_TRUE(converted == all_digits) << converted.size() << " of " << all_digits.size() << " digits";
        EXPECT_EQ(shown.find("nepopolna"), std::string::npos) << tail;
        return;
    }
    // Cut short: whole groups from the start, and said so.
    expect_part_converted(input, converted);
    if (!console_unread) {
        EXPECT_TRUE(shown.ends_with("\n" + interrupted_message("in", output) + "\n")) << tail;
    }
}

const stop_row stop_rows[] = {
    {place::mid_block, "MidBlock", 4 << 20},
    {place::console_not_taking, "ConsoleNotTaking", 4 << 20},
    {place::output_device_blocking, "OutputDeviceBlocking", 4 << 20},
    // All of it in the last buffer, which the closing writes itself.
    {place::output_device_blocking, "OutputDeviceBlockingAtClose", 100'000},
    {place::after_whole_file, "AfterTheWholeFile", 60'000},
};

INSTANTIATE_TEST_SUITE_P(Signals, StopDuringConversionOnATerminal,
                         testing::Combine(testing::ValuesIn(stop_rows), testing::Values(SIGINT, SIGTERM, SIGHUP)),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) + sigabbrev_np(std::get<1>(info.param));
                         });

}  // namespace
