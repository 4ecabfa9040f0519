// The built program driven end to end: on a pseudo-terminal, where every
// byte it writes is compared, and with answers on a pipe.

#include "pty_session.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace std::string_literals;
using zelbanik::testing::piped_run;
using zelbanik::testing::pty_session;
using zelbanik::testing::run_piped;
using zelbanik::testing::scratch_folder;
namespace fs = std::filesystem;

const std::string clear = "\x1b[H\x1b[2J";
const std::string menu =
    "ZELBANIK v1.0\nPretvornik datotek v dvojiški, šestnajstiški in osmiški zapis"
    "\n\n1 - Zelbanik ASCII datoteko v dvojiško datoteko"
    "\n2 - Zelbanik dvojiško datoteko v ASCII datoteko"
    "\n3 - Zelbanik ASCII datoteko v šestnajstiško datoteko"
    "\n4 - Zelbanik šestnajstiško datoteko v ASCII datoteko"
    "\n5 - Zelbanik ASCII datoteko v osmiško datoteko"
    "\n6 - Zelbanik osmiško datoteko v ASCII datoteko"
    "\n7 - Izhod\n\nIzberi: ";
const std::string wrong_choice = "\nNapačna izbira. Poskusite znova.";
const std::string press_key = "\n\n\t\tPritisnite katerokoli tipko za nadaljevanje.\n";
const std::string ask_input = "\nVpišite ime datoteke, ki jo želite pretvoriti (*.*): ";
const std::string ask_hex = "Vpišite ime pretvorjene datoteke (*.hex): ";
const std::string ask_oct = "Vpišite ime pretvorjene datoteke (*.oct): ";

std::string conversion_top(const std::string& heading)
{
    return heading + "\n\nZa izhod v menu vpišite \"0\"\n\nKoliko datotek boste pretvorili? ";
}
const std::string hex_top = conversion_top("ZELBANIK ASCII DATOTEKO V ŠESTNAJSTIŠKO DATOTEKO");
const std::string oct_top = conversion_top("ZELBANIK ASCII DATOTEKO V OSMIŠKO DATOTEKO");
const std::string from_hex_top = conversion_top("ZELBANIK ŠESTNAJSTIŠKO DATOTEKO V ASCII DATOTEKO");

std::string file_number(int k) { return "\nDatoteka št.: " + std::to_string(k); }

bool exited_cleanly(int status) { return WIFEXITED(status) && WEXITSTATUS(status) == 0; }

// --- On a pseudo-terminal -------------------------------------------------

TEST(OnATerminal, InvalidChoicesAreToldAndWaitForAKeyAndSevenEnds)
{
    scratch_folder folder;
    pty_session program(folder.path());
    ASSERT_TRUE(program.wait_for(menu));
    std::string expected = clear + menu;
    for (const std::string answer : {"0", "8", "-1", "abc", "2x", "99999999999999999999", "4294967297"}) {
        SCOPED_TRACE(answer);
        program.type(answer + "\n");
        ASSERT_TRUE(program.wait_for(wrong_choice));
        EXPECT_TRUE(program.stays_quiet()) << "the message must wait for a key";
        program.type("k");
        ASSERT_TRUE(program.wait_for(clear + menu));
        expected += wrong_choice + clear + menu;
    }
    program.type("7\n");
    EXPECT_TRUE(exited_cleanly(program.wait_status()));
    EXPECT_EQ(program.output(), expected);
}

TEST(OnATerminal, ABatchShowsItsPromptsProgressAndKeyRequestExactly)
{
    scratch_folder folder;
    folder.write("a.txt", "Hi");
    pty_session program(folder.path());
    ASSERT_TRUE(program.wait_for(menu));
    program.type("3\n");
    ASSERT_TRUE(program.wait_for(hex_top));
    program.type("1\n");
    ASSERT_TRUE(program.wait_for(ask_input));
    program.type("a.txt\n");
    ASSERT_TRUE(program.wait_for(ask_hex));
    program.type("a.hex\n");
    ASSERT_TRUE(program.wait_for(press_key));
    EXPECT_TRUE(program.stays_quiet());
    program.type(" ");
    ASSERT_TRUE(program.wait_for(hex_top));
    program.type("0\n");
    ASSERT_TRUE(program.wait_for(clear + menu));
    program.type("7\n");
    EXPECT_TRUE(exited_cleanly(program.wait_status()));
    EXPECT_EQ(program.output(), clear + menu + clear + hex_top + file_number(1) + ask_input + ask_hex + "\n" +
                                    "Končano: 50.00%\r" + "Končano: 100.00%\r" + press_key + clear + hex_top +
                                    clear + menu);
    EXPECT_EQ(folder.read("a.hex"), "4869");
}

// Every kind of key is taken whole by the key wait, and answers typed ahead
// on one line are left to the prompts that follow.
TEST(OnATerminal, TheKeyWaitTakesOneWholeKeyAndLeavesTypedAheadAnswers)
{
    for (const auto& key : {"x"s, "\n"s, "\x1b[A"s, "\x1bOP"s, "\x1b[15~"s, "š"s, "\x1b"s}) {
        SCOPED_TRACE(testing::PrintToString(key));
        scratch_folder folder;
        folder.write("a.txt", "A");
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type("5\n");
        ASSERT_TRUE(program.wait_for(oct_top));
        program.type("1 a.txt a.oct 0\n");
        ASSERT_TRUE(program.wait_for(press_key));
        EXPECT_TRUE(program.stays_quiet());
        program.type(key);
        ASSERT_TRUE(program.wait_for(clear + oct_top + clear + menu));
        program.type("7\n");
        EXPECT_TRUE(exited_cleanly(program.wait_status()));
        EXPECT_EQ(program.output(), clear + menu + clear + oct_top + file_number(1) + ask_input + ask_oct + "\n" +
                                        "Končano: 100.00%\r" + press_key + clear + oct_top + clear + menu);
        EXPECT_EQ(folder.read("a.oct"), "101");
    }
}

class SignalDuringKeyWait : public testing::TestWithParam<int> {};

TEST_P(SignalDuringKeyWait, RestoresTheTerminalThenTakesItsUsualEffect)
{
    scratch_folder folder;
    pty_session program(folder.path());
    ASSERT_TRUE(program.wait_for(menu));
    const termios before = program.terminal_settings();
    ASSERT_TRUE(before.c_lflag & ICANON);
    program.type("9\n");
    ASSERT_TRUE(program.wait_for(wrong_choice));
    for (int i = 0; i < 200 && (program.terminal_settings().c_lflag & ICANON); ++i) usleep(10'000);
    ASSERT_FALSE(program.terminal_settings().c_lflag & ICANON) << "the key wait turns line mode off";
    ::kill(program.pid(), GetParam());
    const int status = program.wait_status();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam());
    const termios after = program.terminal_settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

// The program runs in an orphaned process group here, so a stop signal does
// not stop it; the key wait must still come back to waiting, with line mode
// off again, and take the next key.
TEST(OnATerminal, TheKeyWaitGoesOnAfterASuspendSignal)
{
    scratch_folder folder;
    pty_session program(folder.path());
    ASSERT_TRUE(program.wait_for(menu));
    program.type("9\n");
    ASSERT_TRUE(program.wait_for(wrong_choice));
    ::kill(program.pid(), SIGTSTP);
    ::kill(program.pid(), SIGCONT);
    EXPECT_TRUE(program.stays_quiet());
    for (int i = 0; i < 200 && (program.terminal_settings().c_lflag & ICANON); ++i) usleep(10'000);
    EXPECT_FALSE(program.terminal_settings().c_lflag & ICANON);
    program.type("k");
    ASSERT_TRUE(program.wait_for(wrong_choice + clear + menu));
    program.type("7\n");
    EXPECT_TRUE(exited_cleanly(program.wait_status()));
    EXPECT_TRUE(program.terminal_settings().c_lflag & ICANON);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringKeyWait, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// --- With answers on a pipe, without a terminal ----------------------------

TEST(OnAPipe, BatchesCountsAndTheExitTokenFollowTheDialogue)
{
    scratch_folder folder;
    folder.write("a.txt", "abc");
    // Count -2 and a count that is no number start new batches; file 2 of a
    // batch of 2 is abandoned at its first prompt, a batch of 1 at its
    // second prompt; 0 returns to the menu.
    const piped_run run = run_piped(folder.path(), "5\n-2\nzz\n2 a.txt a.oct 0\n1 b.txt 0\n0\n7\n");
    EXPECT_TRUE(exited_cleanly(run.status));
    EXPECT_EQ(run.output, menu + oct_top + oct_top + oct_top + file_number(1) + ask_input + ask_oct + "\n" +
                              "Končano: 33.33%\r" + "Končano: 66.67%\r" + "Končano: 100.00%\r" + press_key +
                              file_number(2) + ask_input + oct_top + file_number(1) + ask_input + ask_oct + oct_top +
                              menu);
    EXPECT_EQ(folder.read("a.oct"), "141142143");
    EXPECT_FALSE(folder.exists("b.txt"));
    EXPECT_FALSE(folder.exists("0"));
}

TEST(OnAPipe, AnEmptyFileGivesAnEmptyOutputAndNoProgressLine)
{
    scratch_folder folder;
    folder.write("empty", "");
    const piped_run run = run_piped(folder.path(), "3 1 empty empty.hex 0 7");
    EXPECT_EQ(run.output, menu + hex_top + file_number(1) + ask_input + ask_hex + "\n" + press_key + hex_top + menu);
    EXPECT_TRUE(folder.exists("empty.hex"));
    EXPECT_EQ(folder.read("empty.hex"), "");
}

// Every byte read writes its line, and each line is what printf writes for
// the stored percentage, however the lines are grouped when written.
TEST(OnAPipe, EveryByteReadWritesItsProgressLine)
{
    for (const std::size_t size : {1U, 3U, 300'000U, 3'000'000U}) {
        SCOPED_TRACE(size);
        scratch_folder folder;
        folder.write("in", std::string(size, 'z'));
        const piped_run run = run_piped(folder.path(), "3 1 in out 0 7");
        std::string expected;
        for (std::size_t n = 1; n <= size; ++n) {
            const auto percentage = static_cast<float>(static_cast<double>(n) / static_cast<double>(size) * 100.0);
            char figure[32];
            std::snprintf(figure, sizeof figure, "%1.2f", static_cast<double>(percentage));
            expected += "Končano: " + std::string(figure) + "%\r";
        }
        const std::string start = ask_hex + "\n";
        const std::size_t from = run.output.find(start);
        const std::size_t to = run.output.find(press_key);
        ASSERT_NE(from, std::string::npos);
        ASSERT_NE(to, std::string::npos);
        const std::string lines = run.output.substr(from + start.size(), to - from - start.size());
        ASSERT_EQ(lines.size(), expected.size());
        EXPECT_TRUE(lines == expected);
    }
}

TEST(OnAPipe, EveryFileComesBackByteForByteThroughEachPairOfScreens)
{
    scratch_folder folder;
    std::string all;
    for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
    std::string random_bytes(300'000, '\0');
    std::mt19937 random(5);
    for (auto& b : random_bytes) b = static_cast<char>(random());
    folder.write("all", all);
    folder.write("random", random_bytes);
    for (const auto& [encode, decode, extension] : {std::tuple{"1", "2", ".bin"}, {"3", "4", ".hex"}, {"5", "6", ".oct"}}) {
        SCOPED_TRACE(extension);
        const std::string e = extension;
        const piped_run run = run_piped(folder.path(), std::string(encode) + " 2 all all" + e + " random random" + e +
                                                           " 0 " + decode + " 2 all" + e + " all.back random" + e +
                                                           " random.back 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_EQ(run.output.find("Napaka"), std::string::npos);
        EXPECT_EQ(folder.read("all.back"), all);
        EXPECT_EQ(folder.read("random.back"), random_bytes);
    }
}

struct file_error_row {
    const char* what;
    std::function<void(const scratch_folder&)> setup;
    std::string answers;  // one file on the hexadecimal encode screen
    std::string message;
    std::function<void(const scratch_folder&)> check;
};

TEST(OnAPipe, FileErrorsAreToldAndNothingIsLost)
{
    const auto untouched = [](const scratch_folder& f) { EXPECT_EQ(f.read("a.txt"), "Hi"); };
    const auto no_output = [](const scratch_folder& f) { EXPECT_FALSE(f.exists("out.hex")); };
    const file_error_row rows[] = {
        {"missing input", nullptr, "nope.txt out.hex",
         "Napaka: vhodne datoteke »nope.txt« ni mogoče odpreti: datoteka ali mapa ne obstaja.", no_output},
        {"directory as input", nullptr, "dir out.hex", "Napaka: vhodne datoteke »dir« ni mogoče odpreti: to je mapa.",
         no_output},
        {"FIFO as input", [](const scratch_folder& f) { ::mkfifo((f / "fifo").c_str(), 0600); }, "fifo out.hex",
         "Napaka: vhodne datoteke »fifo« ni mogoče odpreti: to ni navadna datoteka.", no_output},
        {"device as input", nullptr, "/dev/zero out.hex",
         "Napaka: vhodne datoteke »/dev/zero« ni mogoče odpreti: to ni navadna datoteka.", no_output},
        {"same name", nullptr, "a.txt a.txt",
         "Napaka: izhodna datoteka »a.txt« je ista datoteka kot vhodna »a.txt«; vhodna datoteka ostane nespremenjena.",
         untouched},
        {"another spelling", nullptr, "a.txt ./dir/../a.txt",
         "Napaka: izhodna datoteka »./dir/../a.txt« je ista datoteka kot vhodna »a.txt«; vhodna datoteka ostane "
         "nespremenjena.",
         untouched},
        {"hard link", [](const scratch_folder& f) { fs::create_hard_link(f / "a.txt", f / "link"); }, "a.txt link",
         "Napaka: izhodna datoteka »link« je ista datoteka kot vhodna »a.txt«; vhodna datoteka ostane nespremenjena.",
         untouched},
        {"symbolic link", [](const scratch_folder& f) { fs::create_symlink("a.txt", f / "sym"); }, "sym a.txt",
         "Napaka: izhodna datoteka »a.txt« je ista datoteka kot vhodna »sym«; vhodna datoteka ostane nespremenjena.",
         untouched},
        {"missing folder", nullptr, "a.txt nofolder/out.hex",
         "Napaka: izhodne datoteke »nofolder/out.hex« ni mogoče ustvariti: datoteka ali mapa ne obstaja.", untouched},
        {"directory as output", nullptr, "a.txt dir",
         "Napaka: izhodne datoteke »dir« ni mogoče ustvariti: to je mapa.", untouched},
        {"disk full", nullptr, "a.txt /dev/full",
         "Napaka: pisanje v datoteko »/dev/full« ni uspelo: disk je poln. Izhodna datoteka je nepopolna.", untouched},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        fs::create_directory(folder / "dir");
        if (row.setup) row.setup(folder);
        // The batch goes on after the error: its second file converts.
        const piped_run run = run_piped(folder.path(), "3 2 " + row.answers + " a.txt good.hex 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_NE(run.output.find("\n" + row.message + press_key + file_number(2)), std::string::npos) << run.output;
        EXPECT_EQ(folder.read("good.hex"), "4869");
        row.check(folder);
    }
}

TEST(OnAPipe, AnExistingOutputIsEmptiedAndRewritten)
{
    scratch_folder folder;
    folder.write("a.txt", "Hi");
    folder.write("a.hex", "old contents that are longer");
    run_piped(folder.path(), "3 1 a.txt a.hex 0 7");
    EXPECT_EQ(folder.read("a.hex"), "4869");
}

struct digit_text_row {
    const char* menu;
    std::string text;
    std::string bytes;
    std::string message;  // empty when the file simply converts
};

TEST(OnAPipe, DecodeScreensKeepTheGoodBytesAndSayWhereTheTextWentWrong)
{
    const digit_text_row rows[] = {
        {"4", "4869\r\n", "Hi", ""},
        {"4", "48 69\n6a", "Hij", ""},
        {"4", "48G9", "H",
         "\nNapaka: datoteka »in« ni pravilen šestnajstiški zapis: znak »G« na mestu 3 ni šestnajstiška števka. "
         "Izhodna datoteka »out« je nepopolna: vsebuje le bajte pred tem znakom."},
        {"2", "01001000" + std::string(1, '\0'), "H",
         "\nNapaka: datoteka »in« ni pravilen dvojiški zapis: znak s kodo 0x00 na mestu 9 ni dvojiška števka. "
         "Izhodna datoteka »out« je nepopolna: vsebuje le bajte pred tem znakom."},
        {"6", "110\n400", "H",
         "\nNapaka: datoteka »in« ni pravilen osmiški zapis: skupina »400« na mestu 5 je večja od 377 in ni bajt. "
         "Izhodna datoteka »out« je nepopolna: vsebuje le bajte pred to skupino."},
        {"6", "11015", "H",
         "\nOpozorilo: datoteka »in« se konča z nepopolno skupino (2 od 3 števk); te števke niso pretvorjene."},
        {"2", "0100100", "",
         "\nOpozorilo: datoteka »in« se konča z nepopolno skupino (7 od 8 števk); te števke niso pretvorjene."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::PrintToString(row.text));
        scratch_folder folder;
        folder.write("in", row.text);
        const piped_run run = run_piped(folder.path(), std::string(row.menu) + " 1 in out 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_EQ(folder.read("out"), row.bytes);
        const std::size_t key = run.output.find(press_key);
        ASSERT_NE(key, std::string::npos);
        const std::string before_key = run.output.substr(0, key);
        EXPECT_TRUE(before_key.ends_with("\r" + row.message)) << before_key;
    }
}

TEST(OnAPipe, EachFileOfABatchStartsAFreshGroup)
{
    scratch_folder folder;
    folder.write("one", "4");
    folder.write("two", "4869");
    run_piped(folder.path(), "4 2 one one.out two two.out 0 7");
    EXPECT_EQ(folder.read("one.out"), "");
    EXPECT_EQ(folder.read("two.out"), "Hi");
}

TEST(OnAPipe, TheEndOfInputAtAnyPromptEndsTheProgramCleanly)
{
    for (const std::string answers : {"", "3", "3 1", "3 1 a.txt", "3 1 a.txt a.hex", "0", "abc"}) {
        SCOPED_TRACE(answers);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        const piped_run run = run_piped(folder.path(), answers);
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_TRUE(run.errors.empty()) << run.errors;
    }
}

TEST(OnAPipe, AConsoleThatCannotBeWrittenIsToldOnStandardError)
{
    scratch_folder folder;
    const piped_run run = run_piped(folder.path(), "7\n", "/dev/full");
    ASSERT_TRUE(WIFEXITED(run.status));
    EXPECT_NE(WEXITSTATUS(run.status), 0);
    EXPECT_NE(run.errors.find("Napaka"), std::string::npos) << run.errors;
}

}  // namespace
