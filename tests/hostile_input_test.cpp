// The built program under hostile input, odd descriptors and signals: a
// non-blocking standard input, names no file can have, lines typed ahead,
// signals at every point, limits, a console that goes away, a terminal that
// cannot see the program's output.

#include "pty_session.hpp"
#include "screen_texts.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using zelbanik::testing::blocking;
using zelbanik::testing::eventually;
using zelbanik::testing::exited_cleanly;
using zelbanik::testing::expect_part_converted;
using zelbanik::testing::hex_of;
using zelbanik::testing::output_place;
using zelbanik::testing::piped_options;
using zelbanik::testing::piped_run;
using zelbanik::testing::piped_session;
using zelbanik::testing::process_state;
using zelbanik::testing::pty_session;
using zelbanik::testing::random_bytes;
using zelbanik::testing::run_piped;
using zelbanik::testing::scratch_folder;
using zelbanik::testing::terminal_pair;
namespace fs = std::filesystem;

// --- What the program writes ----------------------------------------------

using namespace zelbanik::testing::screen_texts;
const std::string progress_prefix = "Končano: ";

std::string signal_name(int signal_number)
{
    if (signal_number >= SIGRTMIN && signal_number <= SIGRTMAX)
        return "RTMIN" + std::to_string(signal_number - SIGRTMIN);
    const char* name = sigabbrev_np(signal_number);
    return name != nullptr ? name : std::to_string(signal_number);
}

bool same_settings(const termios& a, const termios& b)
{
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
           std::equal(std::begin(a.c_cc), std::end(a.c_cc), std::begin(b.c_cc));
}

// Everything but line ends, tabs and carriage returns is visible text:
// valid UTF-8 with no C0 or C1 control character, no DEL and no format
// character that turns the direction of text.
bool only_visible_text(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        if (b < 0x80) {
            if ((b < 0x20 && b != '\n' && b != '\r' && b != '\t') || b == 0x7F) return false;
            ++i;
            continue;
        }
        const std::size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC2 ? 2 : 0;
        if (length == 0 || b > 0xF4 || i + length > text.size()) return false;
        std::uint32_t code = b & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            code = code << 6 | (c & 0x3F);
        }
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF) || code < 0xA0) return false;
        const bool turns_direction = code == 0x061C || code == 0x200E || code == 0x200F ||
                                     (code >= 0x202A && code <= 0x202E) || (code >= 0x2066 && code <= 0x2069);
        if (turns_direction) return false;
        i += length;
    }
    return true;
}

// --- Observing the program ------------------------------------------------

constexpr auto generous = 20s;

// Waits, reading what the program writes, until `done` holds.
bool on_terminal_until(pty_session& program, const std::function<bool()>& done,
                       std::chrono::milliseconds bound = generous)
{
    return program.wait_until(done, bound);
}

// The key wait is reading: echo and line mode are off on the terminal.
bool key_wait_active(pty_session& program)
{
    return on_terminal_until(program, [&] { return (program.terminal_settings().c_lflag & (ICANON | ECHO)) == 0; });
}

bool line_mode_back(pty_session& program)
{
    return on_terminal_until(program, [&] { return (program.terminal_settings().c_lflag & ICANON) != 0; });
}

bool output_holds(pty_session& program, std::string_view text)
{
    return on_terminal_until(program, [&] { return program.output().find(text) != std::string::npos; });
}

// A non-blocking standard input is waited on, never taken as its end.
TEST(HostileInput, ANonBlockingInputIsWaitedOnAndKeepsItsFlag)
{
    struct piece {
        std::string shown;  // what the program writes last before it reads
        std::string given;  // then written, once the program waits
    };
    const struct {
        const char* what;
        std::vector<piece> pieces;
    } rows[] = {
        {"all answers at once", {{menu, "3 1 a.txt a.hex 0 7"}}},
        {"answers cut inside names", {{menu, "3 1 a.t"}, {ask_input, "xt a.h"}, {ask_hex, "ex 0"}, {hex_top, " 7"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        piped_options options;
        options.output = output_place::pipe;
        options.input_blocking = blocking::no;
        piped_session program(folder.path(), options);
        for (const auto& [shown, given] : row.pieces) {
            SCOPED_TRACE(given);
            ASSERT_TRUE(program.output_ends_with(shown, generous)) << program.output();
            ASSERT_TRUE(program.waits_or_ended(generous));
            program.send(given);
        }
        const piped_run run = program.finish(generous);
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_EQ(run.output, menu + hex_top + hi_to_hex(1) + hex_top + menu);
        EXPECT_EQ(folder.read("a.hex"), "4869");
        // The flag belongs to the file description, which others share.
        EXPECT_TRUE(program.input_flags() & O_NONBLOCK);
    }
}

// A non-blocking standard output takes a long gathered write of progress
// lines a part at a time: the program waits for room and goes on exactly
// where the write stopped.
TEST(HostileInput, ANonBlockingOutputGetsEveryByteInOrder)
{
    scratch_folder folder;
    std::string bytes(300000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
    folder.write("a.bin", bytes);
    const std::string answers = "3 1 a.bin a.hex 0 7\n";
    const piped_run to_file = run_piped(folder.path(), answers);
    ASSERT_TRUE(exited_cleanly(to_file.status));
    const std::string& expected = to_file.output;
    ASSERT_GT(expected.size(), 16 * bytes.size());

    piped_options non_blocking;
    non_blocking.output = output_place::pipe;
    non_blocking.output_blocking = blocking::no;
    piped_session program(folder.path(), non_blocking);
    program.send(answers);
    const piped_run run = program.finish(generous);
    EXPECT_TRUE(exited_cleanly(run.status)) << run.errors;
    const std::string& got = run.output;
    ASSERT_EQ(got.size(), expected.size());
    const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin());
    EXPECT_EQ(g, got.end()) << "first difference at byte " << (g - got.begin());
}

// Names that cannot name the file they seem to: refused with their
// real reason, and nothing is opened or created.
TEST(HostileInput, NamesThatNameNoFileAreRefusedWithTheirRealReason)
{
    const struct {
        const char* what;
        std::string names;  // input, then output
        std::string message;
    } rows[] = {
        {"zero byte in the output name", "a.txt out\0tail.hex"s,
         "Napaka: izhodne datoteke »out\\x00tail.hex« ni mogoče ustvariti: ime vsebuje ničelni bajt, ki ga ime "
         "datoteke ne more imeti."},
        {"zero byte in the input name", "a.txt\0.hex out"s,
         "Napaka: vhodne datoteke »a.txt\\x00.hex« ni mogoče odpreti: ime vsebuje ničelni bajt, ki ga ime datoteke "
         "ne more imeti."},
        {"slash after a regular file", "a.txt b.txt/",
         "Napaka: izhodne datoteke »b.txt/« ni mogoče ustvariti: pred poševnico na koncu imena je datoteka, ne mapa."},
        {"slash after nothing", "a.txt out/",
         "Napaka: izhodne datoteke »out/« ni mogoče ustvariti: ime s poševnico na koncu je lahko le ime mape, ne "
         "datoteke."},
        {"slash after a folder", "a.txt dir/", "Napaka: izhodne datoteke »dir/« ni mogoče ustvariti: to je mapa."},
        {"slashes after a folder", "a.txt dir//", "Napaka: izhodne datoteke »dir//« ni mogoče ustvariti: to je mapa."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        folder.write("b.txt", "kept");
        fs::create_directory(folder / "dir");
        // The batch goes on: its second file converts.
        const piped_run run = run_piped(folder.path(), "3 2 " + row.names + " a.txt good.hex 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_NE(run.output.find("\n" + row.message + press_key + "\nDatoteka št.: 2"), std::string::npos)
            << run.output;
        EXPECT_EQ(folder.read("good.hex"), "4869");
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(folder.path())) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"a.txt", "b.txt", "dir", "good.hex"}));
        EXPECT_EQ(folder.read("b.txt"), "kept");
        EXPECT_TRUE(fs::is_empty(folder / "dir"));
    }
}

// Lines typed ahead are answers: the key wait takes only a key pressed
// after it began.
TEST(HostileInput, LinesTypedAheadAreAnswersAndTheKeyWaitTakesALaterKey)
{
    const struct {
        const char* what;
        std::string typed;  // at the menu, all at once
        std::string after_key;
        bool exits;  // the typed answers end the program by themselves
    } rows[] = {
        {"one answer a line", "3\n1\na.txt a.hex\n0\n7\n", clear + hex_top + clear + menu, true},
        {"names on lines of their own", "3\n1\na.txt\na.hex\n0 7\n", clear + hex_top + clear + menu, true},
        {"empty lines between", "3 1 a.txt a.hex\n\n0\n\n7\n", clear + hex_top + clear + menu, true},
        {"the end typed ahead", "3\n1\na.txt a.hex\n\x04", clear + hex_top + "\n", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type(row.typed);
        ASSERT_TRUE(program.wait_for(press_key));
        ASSERT_TRUE(key_wait_active(program)) << "the key wait must not take a typed-ahead answer as its key\n"
                                              << testing::PrintToString(program.output());
        program.type("k");
        ASSERT_TRUE(program.wait_for(row.after_key));
        EXPECT_TRUE(exited_cleanly(program.wait_status(generous)));
        EXPECT_EQ(program.output(), clear + menu + clear + hex_top + hi_to_hex(1) + row.after_key);
        EXPECT_EQ(folder.read("a.hex"), "4869");
    }
}

// Every signal that would end the program puts the terminal back during
// the key wait, then ends it.
class EndingSignalDuringKeyWait : public testing::TestWithParam<int> {};

TEST_P(EndingSignalDuringKeyWait, LeavesTheTerminalAsItWasAndEndsByIt)
{
    const int signal_number = GetParam();
    scratch_folder folder;
    pty_session program(folder.path());
    ASSERT_TRUE(program.wait_for(menu));
    const termios before = program.terminal_settings();
    program.type("9\n");
    ASSERT_TRUE(program.wait_for(wrong_choice));
    ASSERT_TRUE(key_wait_active(program));
    ::kill(program.pid(), signal_number);
    const int status = program.wait_status(generous);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_TRUE(same_settings(program.terminal_settings(), before));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDuringKeyWait,
                         testing::Values(SIGUSR1, SIGALRM, SIGUSR2, SIGVTALRM, SIGXCPU, SIGPROF, SIGPWR, SIGSTKFLT,
                                         SIGIO, SIGRTMIN, SIGRTMIN + 5, SIGRTMAX, SIGSEGV, SIGBUS, SIGFPE, SIGILL,
                                         SIGABRT, SIGTRAP, SIGSYS),
                         [](const testing::TestParamInfo<int>& info) { return signal_name(info.param); });

// Flow control is off during the key wait: its keys are keys, and the
// terminal gets it back afterwards.
TEST(HostileInput, FlowControlKeysAreKeysDuringTheWait)
{
    for (const std::string key : {"\x13", "\x11"}) {
        SCOPED_TRACE(testing::PrintToString(key));
        scratch_folder folder;
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        const termios before = program.terminal_settings();
        ASSERT_TRUE(before.c_iflag & IXON);
        program.type("9\n");
        ASSERT_TRUE(program.wait_for(wrong_choice));
        ASSERT_TRUE(key_wait_active(program));
        EXPECT_FALSE(program.terminal_settings().c_iflag & IXON);
        program.type(key);
        ASSERT_TRUE(program.wait_for(wrong_choice + clear + menu));
        ASSERT_TRUE(line_mode_back(program));
        EXPECT_TRUE(same_settings(program.terminal_settings(), before));
        program.type("7\n");
        EXPECT_TRUE(exited_cleanly(program.wait_status(generous)));
    }
}

// A request to stop during a conversion saves what was converted, says
// so, and ends the program by that request. The fixture: a file of several
// megabytes under conversion to hexadecimal on a terminal, where the progress line is written for every byte: the
// conversion takes a while.
class StopRequestDuringConversion : public testing::TestWithParam<int> {
protected:
    void start_conversion()
    {
        folder.write("in", input);
        ASSERT_TRUE(program.wait_for(menu));
        before = program.terminal_settings();
        program.type("3 1 in out\n");
        ASSERT_TRUE(output_holds(program, progress_prefix));
    }

    scratch_folder folder;
    const std::string input = random_bytes(4 << 20);
    pty_session program{folder.path()};
    termios before{};
};
TEST_P(StopRequestDuringConversion, SavesWhatWasConvertedAndTellsIt)
{
    const int signal_number = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_conversion());
    ::kill(program.pid(), signal_number);
    const int status = program.wait_status(generous);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    const std::string& shown = program.output();
    EXPECT_TRUE(shown.ends_with("\n" + interrupted_message("in", "out") + "\n"))
        << shown.substr(shown.size() - std::min<std::size_t>(300, shown.size()));
    expect_part_converted(input, folder.read("out"));
    EXPECT_TRUE(same_settings(program.terminal_settings(), before));
}

// With the terminal's output stopped (Ctrl-S), the progress line cannot be
// written: the request must not wait for the terminal to go on.
TEST_P(StopRequestDuringConversion, IsNotHeldUpByAStoppedTerminal)
{
    const int signal_number = GetParam();
    ASSERT_NO_FATAL_FAILURE(start_conversion());
    ASSERT_TRUE(before.c_iflag & IXON);
    program.type("\x13");
    // The program sleeps only once a write to the stopped terminal blocks.
    ASSERT_TRUE(on_terminal_until(program, [&] { return process_state(program.pid()) == 'S'; }));
    ::kill(program.pid(), signal_number);
    // The output is saved and the program ends while the terminal is still
    // stopped: the message the terminal does not take is given up.
    const bool ended = eventually([&] { return program.has_ended(); });
    program.type("\x11");
    ASSERT_TRUE(ended) << "the request waits for the terminal";
    const int status = program.wait_status();
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), signal_number);
    expect_part_converted(input, folder.read("out"));
    EXPECT_TRUE(same_settings(program.terminal_settings(), before));
}

INSTANTIATE_TEST_SUITE_P(Signals, StopRequestDuringConversion, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const testing::TestParamInfo<int>& info) { return signal_name(info.param); });

// A file-size limit is a write error of that file; the batch goes on.
TEST(HostileInput, AFileSizeLimitIsAWriteErrorAndTheBatchGoesOn)
{
    scratch_folder folder;
    const std::string big = random_bytes(10'000);
    folder.write("big", big);
    folder.write("a.txt", "Hi");
    constexpr rlim_t limit = 4096;
    piped_options options;
    options.output = output_place::pipe;  // a file would be held to the limit too
    options.file_size_limit = limit;
    piped_session program(folder.path(), options);
    program.send("3 2 big big.hex a.txt a.hex 0 7");
    const piped_run run = program.finish(generous);
    EXPECT_TRUE(exited_cleanly(run.status)) << run.status;
    EXPECT_NE(run.output.find("\nNapaka: pisanje v datoteko »big.hex« ni uspelo: datoteka bi presegla "
                              "največjo dovoljeno velikost. Izhodna datoteka je nepopolna." +
                              press_key + "\nDatoteka št.: 2"),
              std::string::npos);
    EXPECT_EQ(folder.read("big.hex"), hex_of(big).substr(0, limit));
    EXPECT_EQ(folder.read("a.hex"), "4869");
}

// An input that holds less than its length at the start is told.
TEST(HostileInput, AnInputShorterThanItsLengthIsTold)
{
    std::string name;
    std::string contents;
    std::uintmax_t length = 0;
    for (const char* candidate : {"/sys/devices/system/cpu/online", "/sys/devices/system/cpu/possible",
                                  "/sys/kernel/mm/transparent_hugepage/enabled", "/sys/power/state"}) {
        struct stat st {};
        if (::stat(candidate, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        std::ifstream in(candidate, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        if (!in.bad() && !all.str().empty() && all.str().size() < static_cast<std::size_t>(st.st_size)) {
            name = candidate;
            contents = all.str();
            length = static_cast<std::uintmax_t>(st.st_size);
            break;
        }
    }
    if (name.empty()) GTEST_SKIP() << "no file here says it is longer than it is";
    scratch_folder folder;
    const piped_run run = run_piped(folder.path(), "3 1 " + name + " out 0 7");
    EXPECT_TRUE(exited_cleanly(run.status));
    EXPECT_NE(
        run.output.find("\r\nOpozorilo: datoteka »" + name + "« je krajša, kot je bila ob začetku: prebranih bajtov: " +
                        std::to_string(contents.size()) + " od " + std::to_string(length) + "." + press_key),
        std::string::npos)
        << run.output.substr(run.output.find('\n', run.output.rfind(progress_prefix)) - 1);
    EXPECT_EQ(folder.read("out"), hex_of(contents));
}

// Names in messages never reach the console raw.
TEST(HostileInput, NamesAreShownEscapedAndCutInMessages)
{
    const std::string long_name(3 << 20, 'x');
    const struct {
        const char* what;
        std::string names;  // input, then output
        std::string message;
    } rows[] = {
        {"escape sequence", "a\x1b[2Jb out",
         "vhodne datoteke »a\\x1b[2Jb« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"title sequence with a bell", "\x1b]0;x\x07 out",
         "vhodne datoteke »\\x1b]0;x\\x07« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"backspace and delete", "a\x08\x7f out",
         "vhodne datoteke »a\\x08\\x7f« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"C1 control",
         "\xc2\x9b"
         "31m out",
         "vhodne datoteke »\\xc2\\x9b31m« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"bytes that are no UTF-8", "\xff\xfe\xc0\xaf out",
         "vhodne datoteke »\\xff\\xfe\\xc0\\xaf« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"surrogate and a cut letter", "\xed\xa0\x80\xc5 out",
         "vhodne datoteke »\\xed\\xa0\\x80\\xc5« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"letters stay letters", "šč€😀 out", "vhodne datoteke »šč€😀« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"an output name", "a.txt no/\x1b[31m",
         "izhodne datoteke »no/\\x1b[31m« ni mogoče ustvariti: datoteka ali mapa ne obstaja."},
        {"text direction turned", "a\u202Eb\u2066c\u2069\u200E\u200F\u061Cd out",
         "vhodne datoteke »a\\xe2\\x80\\xaeb\\xe2\\x81\\xa6c\\xe2\\x81\\xa9\\xe2\\x80\\x8e\\xe2\\x80\\x8f"
         "\\xd8\\x9cd« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"letters beside them stay", "\u2010\u202F\u2065\u206A\u061B out",
         "vhodne datoteke »\u2010\u202F\u2065\u206A\u061B« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"a name of megabytes", long_name + " out",
         "ime vhodne datoteke »" + std::string(256, 'x') + "…« je predolgo: sistem sprejme imena do 4096 bajtov."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        const piped_run run = run_piped(folder.path(), "3 1 " + row.names + " 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_NE(run.output.find("\nNapaka: " + row.message + press_key), std::string::npos)
            << run.output.substr(0, 2000);
        EXPECT_TRUE(only_visible_text(run.output));
        EXPECT_LT(run.output.size(), 4096U);
        EXPECT_EQ(run.errors, "");
    }
}

// With a controlling terminal but standard output elsewhere, the key
// request cannot be seen: nothing waits for a key.
TEST(HostileInput, NoKeyIsWaitedForWhenTheOutputIsNoTerminal)
{
    for (const bool input_on_terminal : {false, true}) {
        SCOPED_TRACE(input_on_terminal ? "answers typed on the terminal" : "answers from a pipe");
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        terminal_pair terminal;
        const std::string answers = "3 1 a.txt a.hex 0 7\n";
        piped_options options;
        options.output = output_place::named_file;
        options.stdout_path = (folder / "log").string();
        options.controlling_terminal = terminal.slave_path;
        if (input_on_terminal) {
            options.input_fd = terminal.slave;
            terminal.type(answers);
        }
        piped_session program(folder.path(), options);
        if (!input_on_terminal) program.send(answers);
        const piped_run run = program.finish(generous);
        if (run.killed) {
            ADD_FAILURE() << "the program waits for a key no one is shown";
            continue;
        }
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_EQ(folder.read("log"), menu + hex_top + hi_to_hex(1) + hex_top + menu);
        EXPECT_EQ(folder.read("a.hex"), "4869");
    }
}

// Input that ends at a prompt on a terminal ends the output's line.
TEST(HostileInput, TheEndOfInputAtAPromptOnATerminalEndsTheLine)
{
    const struct {
        const char* what;
        std::string typed;  // before the end of input
        std::string prompt;
    } rows[] = {
        {"at the menu", "", menu},
        {"at the count", "3\n", hex_top},
        {"at the input's name", "3\n1\n", ask_input},
        {"at the output's name", "3\n1\na.txt\n", ask_hex},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type(row.typed);
        ASSERT_TRUE(program.wait_for(row.prompt));
        program.type("\x04");
        EXPECT_TRUE(exited_cleanly(program.wait_status(generous)));
        EXPECT_TRUE(program.output().ends_with(row.prompt + "\n")) << testing::PrintToString(program.output());
        EXPECT_FALSE(folder.exists("a.hex"));
    }
}

// A console that goes away during a conversion: what was converted is kept
// and named on standard error as incomplete.
TEST(HostileInput, AConsoleClosedDuringAConversionKeepsWhatWasConverted)
{
    scratch_folder folder;
    const std::string input = random_bytes(8 << 20);
    folder.write("in", input);
    piped_options options;
    options.output = output_place::pipe;
    piped_session program(folder.path(), options);
    program.send("3 1 in out 0 7");
    ASSERT_TRUE(program.output_holds(progress_prefix, generous));
    program.close_output();
    const piped_run run = program.finish(generous);
    ASSERT_TRUE(WIFEXITED(run.status)) << run.status;
    EXPECT_EQ(WEXITSTATUS(run.status), 1);
    EXPECT_EQ(run.errors,
              "zelbanik: Napaka: na konzolo ni mogoče pisati: cev je na drugi strani zaprta.\n"
              "zelbanik: " +
                  interrupted_message("in", "out") + "\n");
    expect_part_converted(input, folder.read("out"));
}

// AddressSanitizer keeps freed blocks in quarantine, so under it a peak of
// memory tells little of what the program itself holds.
#ifdef __SANITIZE_ADDRESS__
constexpr bool peaks_tell_what_the_program_holds = false;
#else
constexpr bool peaks_tell_what_the_program_holds = true;
#endif

// An answer that never ends: a gigabyte of a word, as a file without white
// space or /dev/zero gives it, is skipped in constant memory, and is no
// choice of the menu.
TEST(HostileInput, AnEndlessAnswerIsSkippedInConstantMemory)
{
    constexpr std::size_t gigabyte = std::size_t{1} << 30;
    // Measured against the same dialogue with a short answer, where the
    // program holds about 3 MiB (a build with sanitizers holds more).
    scratch_folder short_folder;
    const long start_kib = run_piped(short_folder.path(), "x 7").peak_memory_kib;
    constexpr long most_more_kib = 4 * 1024;
    for (const char filler : {'x', '\0'}) {
        SCOPED_TRACE(filler == 'x' ? "letters" : "zero bytes");
        scratch_folder folder;
        piped_session program(folder.path());
        const std::string block(1 << 20, filler);
        for (std::size_t sent = 0; sent < gigabyte; sent += block.size()) program.send(block);
        program.send(" 7");
        const piped_run run = program.finish();
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_EQ(run.output, menu + wrong_choice + menu);
        EXPECT_EQ(run.errors, "");
        if (peaks_tell_what_the_program_holds) {
            EXPECT_LT(run.peak_memory_kib, start_kib + most_more_kib) << "from " << start_kib << " KiB";
        }
    }
}

// An answer too long for a name is told as such at a name prompt, and the
// batch goes on; at the count it is no number, whatever it starts with.
TEST(HostileInput, AnAnswerTooLongForANameIsToldOrIsNoNumber)
{
    const struct {
        const char* what;
        std::string answers;
        std::string output;
    } rows[] = {
        {"an output name", "3 2 a.txt " + std::string(5000, 'o') + " a.txt good.hex 0 7",
         menu + hex_top + file_number(1) + ask_input + ask_hex + "\nNapaka: ime izhodne datoteke »" +
             std::string(256, 'o') + "…« je predolgo: sistem sprejme imena do 4096 bajtov." + press_key + hi_to_hex(2) +
             hex_top + menu},
        {"a count of zeros", "3 " + std::string(4096, '0') + "1 0 7", menu + hex_top + hex_top + menu},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        const piped_run run = run_piped(folder.path(), row.answers);
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_EQ(run.output, row.output);
    }
}

}  // namespace

namespace {

// Without a thread to spare, the main thread writes: every output is
// whole and the batch goes on.

TEST(HostileInput, WithoutAThreadToSpareTheOutputIsWrittenAllTheSame)
{
    scratch_folder folder;
    // The unprivileged user must be able to work in the folder.
    fs::permissions(folder.path(), fs::perms::all);
    const std::string big = random_bytes(3 << 20);
    folder.write("big", big);
    folder.write("a.txt", "Hi");
    piped_options options;
    options.no_thread_to_spare = true;
    piped_session program(folder.path(), options);
    program.send("3 2 big big.hex a.txt a.hex 0 7");
    const piped_run run = program.finish(generous);
    ASSERT_FALSE(run.killed);
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 123)
        GTEST_SKIP() << "root may not become another user here";
    if (WIFEXITED(run.status) && WEXITSTATUS(run.status) == 122)
        GTEST_SKIP() << "another user cannot reach the program here";
    EXPECT_TRUE(exited_cleanly(run.status)) << run.status << run.errors;
    EXPECT_EQ(run.errors, "");
    EXPECT_EQ(run.output.find("Napaka"), std::string::npos) << run.output;
    EXPECT_TRUE(folder.read("big.hex") == hex_of(big));
    EXPECT_EQ(folder.read("a.hex"), "4869");
}

// Under a tight limit of memory, every file is converted whole or told
// as failed for want of memory, and the batch goes on; nothing aborts.

#if defined(__SANITIZE_ADDRESS__)
#define ZELBANIK_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZELBANIK_ADDRESS_SANITIZER 1
#endif
#endif

#ifndef ZELBANIK_ADDRESS_SANITIZER
// The program's virtual size at the menu, in bytes.
rlim_t size_at_the_menu(const fs::path& folder)
{
    piped_options options;
    options.output = output_place::pipe;
    piped_session program(folder, options);
    if (!program.output_holds(menu) || !program.waits_or_ended()) return 0;
    std::ifstream status("/proc/" + std::to_string(program.pid()) + "/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmSize:", 0) == 0) return static_cast<rlim_t>(std::stoull(line.substr(7))) * 1024;
    return 0;
}

bool told_without_memory(const std::string& output, const std::string& name)
{
    for (std::size_t at = output.find("\nNapaka: "); at != std::string::npos; at = output.find("\nNapaka: ", at + 1)) {
        const std::string line = output.substr(at + 1, output.find('\n', at + 1) - at - 1);
        if (line.find("»" + name) != std::string::npos && line.find("ni dovolj pomnilnika") != std::string::npos)
            return true;
    }
    return false;
}

#endif

TEST(HostileInput, UnderALimitOfMemoryEachFileIsWholeOrToldAndTheBatchGoesOn)
{
#ifdef ZELBANIK_ADDRESS_SANITIZER
    GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here leaves";
#else
    scratch_folder folder;
    const std::string big = random_bytes(3 << 20);
    folder.write("big", big);
    folder.write("a.txt", "Hi");
    const rlim_t base = size_at_the_menu(folder.path());
    ASSERT_GT(base, 0U);
    int whole_runs = 0, told_runs = 0;
    // From no room beyond the menu's to room for the thread and every buffer.
    for (rlim_t extra = 0; extra <= (6U << 20); extra += 256U << 10) {
        SCOPED_TRACE("limit " + std::to_string((base + extra) >> 10) + " KiB");
        fs::remove(folder / "big.hex");
        fs::remove(folder / "a.hex");
        piped_options options;
        options.address_space_limit = base + extra;
        piped_session program(folder.path(), options);
        program.send("3 2 big big.hex a.txt a.hex 0 7");
        const piped_run run = program.finish(generous);
        ASSERT_FALSE(run.killed);
        const int status = run.status;
        ASSERT_TRUE(WIFEXITED(status)) << status << run.errors;
        EXPECT_EQ(run.errors.find("terminate"), std::string::npos) << run.errors;
        if (WEXITSTATUS(status) == 1) {
            EXPECT_TRUE(std::string_view(run.errors)
                            .ends_with("zelbanik: Napaka: ni dovolj pomnilnika; "
                                       "program se konča.\n"))
                << run.errors;
        } else {
            EXPECT_EQ(WEXITSTATUS(status), 0);
            EXPECT_NE(run.output.find("\nDatoteka št.: 2"), std::string::npos);
        }
        const bool big_whole = folder.exists("big.hex") && folder.read("big.hex") == hex_of(big);
        const bool a_whole = folder.exists("a.hex") && folder.read("a.hex") == "4869";
        const bool big_told = told_without_memory(run.output, "big");
        const bool a_told = told_without_memory(run.output, "a.txt") || told_without_memory(run.output, "a.hex");
        if (WEXITSTATUS(status) == 0) {
            EXPECT_TRUE(big_whole || big_told) << run.output;
            EXPECT_TRUE(a_whole || a_told) << run.output;
        }
        whole_runs += big_whole && a_whole;
        told_runs += big_told;
    }
    EXPECT_GT(told_runs, 0);
    EXPECT_GT(whole_runs, 0);
#endif
}

// A Unix socket as the input and a FIFO nobody reads as the output are
// no regular files, as the same FIFO with a reader is not.

TEST(HostileInput, ASocketOrAFifoWithoutReaderIsNoRegularFile)
{
    scratch_folder folder;
    folder.write("a.txt", "Hi");
    ASSERT_EQ(::mkfifo((folder / "fifo").c_str(), 0600), 0);
    const int socket_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(socket_fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socket_path = (folder / "sock").string();
    ASSERT_LT(socket_path.size(), sizeof address.sun_path);
    std::memcpy(address.sun_path, socket_path.c_str(), socket_path.size() + 1);
    ASSERT_EQ(::bind(socket_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const piped_run run = run_piped(folder.path(), "3 3 sock x.hex a.txt fifo fifo y.hex 0 7");
    ::close(socket_fd);
    EXPECT_TRUE(exited_cleanly(run.status));
    for (const std::string message : {
             "\nNapaka: vhodne datoteke »sock« ni mogoče odpreti: to ni navadna datoteka.",
             "\nNapaka: izhodne datoteke »fifo« ni mogoče ustvariti: to ni navadna datoteka.",
             "\nNapaka: vhodne datoteke »fifo« ni mogoče odpreti: to ni navadna datoteka.",
         }) {
        SCOPED_TRACE(message);
        EXPECT_NE(run.output.find(message + press_key), std::string::npos) << run.output;
    }
    EXPECT_FALSE(folder.exists("x.hex"));
    EXPECT_FALSE(folder.exists("y.hex"));
}

// An input that grows during its conversion is converted to its length
// at the start, and the growth is told.

TEST(HostileInput, AnInputThatGrowsIsConvertedToItsLengthAtTheStartAndTold)
{
    scratch_folder folder;
    const std::string start = random_bytes(2 << 20);
    folder.write("in", start);
    // The output is a terminal the test does not read yet: the program
    // stops at its first buffers, long before the end of the input.
    terminal_pair output;
    output.make_raw();
    piped_options options;
    options.output = output_place::pipe;
    piped_session program(folder.path(), options);
    program.send("3 1 in " + output.slave_path + " 0 7");
    std::string written;
    const std::string told = "\nOpozorilo: datoteka »in« je daljša, kot je bila ob začetku: pretvorjenih bajtov: " +
                             std::to_string(start.size()) + ", le toliko, kot jih je imela ob začetku." + press_key;
    // Takes what the terminal holds, while the program's own output is read.
    const auto read_output = [&] {
        program.output_holds(told, 20ms);
        char buffer[65536];
        for (pollfd p{output.master, POLLIN, 0}; ::poll(&p, 1, 0) > 0;) {
            const ssize_t n = ::read(output.master, buffer, sizeof buffer);
            if (n <= 0) break;
            written.append(buffer, static_cast<std::size_t>(n));
        }
    };
    const auto deadline = std::chrono::steady_clock::now() + generous;
    // Once digits come, the input is open and its length taken.
    while (written.empty() && std::chrono::steady_clock::now() < deadline) {
        program.output_holds(told, 20ms);  // gives the answers
        pollfd p{output.master, POLLIN, 0};
        if (::poll(&p, 1, 0) > 0) read_output();
    }
    ASSERT_FALSE(written.empty());
    {
        std::ofstream grow(folder / "in", std::ios::binary | std::ios::app);
        grow << "more";
    }
    while (program.output().find(told) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        read_output();
    ASSERT_NE(program.output().find(told), std::string::npos) << program.output().substr(program.output().size() - 300);
    read_output();
    const piped_run run = program.finish(generous);
    EXPECT_TRUE(exited_cleanly(run.status)) << run.status;
    EXPECT_TRUE(written == hex_of(start)) << written.size();
}

// On a layered file system, a lower file and the merged name of it are
// the same file: refused as the output, and never emptied.

struct overlay_mount {
    fs::path merged;
    bool mounted = false;
    explicit overlay_mount(const scratch_folder& folder) : merged(folder / "merged")
    {
        for (const char* part : {"lower", "upper", "work", "merged"}) fs::create_directory(folder / part);
        const std::string data = "lowerdir=" + (folder / "lower").string() +
                                 ",upperdir=" + (folder / "upper").string() + ",workdir=" + (folder / "work").string();
        mounted = ::mount("overlay", merged.c_str(), "overlay", 0, data.c_str()) == 0;
    }
    ~overlay_mount()
    {
        if (mounted) ::umount2(merged.c_str(), MNT_DETACH);
    }
};

TEST(HostileInput, AnOverlayAliasOfTheInputIsRefusedAndNotEmptied)
{
    const struct {
        const char* input;
        const char* output;
    } rows[] = {
        {"merged/f", "lower/f"},
        {"lower/f", "merged/f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.input) + " -> " + row.output);
        scratch_folder folder;
        fs::create_directory(folder / "lower");
        folder.write("lower/f", "content");
        const overlay_mount overlay(folder);
        if (!overlay.mounted) GTEST_SKIP() << "overlayfs cannot be mounted here: " << std::strerror(errno);
        const piped_run run = run_piped(folder.path(), "3 1 "s + row.input + " " + row.output + " 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_NE(run.output.find("\nNapaka: izhodna datoteka »"s + row.output + "« je ista datoteka kot vhodna »" +
                                  row.input + "«; vhodna datoteka ostane nespremenjena." + press_key),
                  std::string::npos)
            << run.output;
        EXPECT_EQ(folder.read("lower/f"), "content");
        EXPECT_EQ(folder.read("merged/f"), "content");
    }
}

}  // namespace
