// The built program driven end to end: on a pseudo-terminal, where every
// byte it writes is compared, and with answers on a pipe.

#include "pty_session.hpp"
#include "screen_texts.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace std::string_literals;
using namespace std::chrono_literals;
using zelbanik::testing::eventually;
using zelbanik::testing::exited_cleanly;
using zelbanik::testing::job_control;
using zelbanik::testing::piped_run;
using zelbanik::testing::piped_session;
using zelbanik::testing::printable;
using zelbanik::testing::process_state;
using zelbanik::testing::pty_session;
using zelbanik::testing::run_piped;
using zelbanik::testing::same_bytes;
using zelbanik::testing::scratch_folder;
namespace fs = std::filesystem;

using namespace zelbanik::testing::screen_texts;

// The messages of the decode screens about a file "in" decoded into "out".
std::string bad_character(const std::string& text, const std::string& shown, std::uint64_t at, const std::string& digit)
{
    return "\nNapaka: datoteka »in« ni pravilen " + text + " zapis: znak " + shown + " na mestu " + std::to_string(at) +
           " ni " + digit + " števka. Izhodna datoteka »out« je nepopolna: vsebuje le bajte pred tem znakom.";
}
std::string group_too_large(const std::string& group, std::uint64_t at)
{
    return "\nNapaka: datoteka »in« ni pravilen osmiški zapis: skupina »" + group + "« na mestu " + std::to_string(at) +
           " je večja od 377 in ni bajt. Izhodna datoteka »out« je nepopolna: vsebuje le bajte pred to skupino.";
}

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
        ASSERT_TRUE(program.waits_for_key()) << "the message must wait for a key";
        expected += wrong_choice;
        EXPECT_PRED_FORMAT2(same_bytes, expected, program.output());
        program.type("k");
        ASSERT_TRUE(program.wait_for(clear + menu));
        expected += clear + menu;
    }
    program.type("7\n");
    EXPECT_TRUE(exited_cleanly(program.wait_status()));
    EXPECT_PRED_FORMAT2(same_bytes, expected, program.output());
}

// The files of one batch follow one another on the same screen: the key
// request of one stays above the prompts of the next, and the screen is
// cleared only for the next batch.
TEST(OnATerminal, ABatchShowsItsPromptsProgressAndKeyRequestsExactly)
{
    struct file {
        std::string name, bytes, output, digits, progress;
    };
    const file hi{"a.txt", "Hi", "a.hex", "4869", "Končano: 50.00%\rKončano: 100.00%\r"};
    const file ff{"b.txt", "\xff", "b.hex", "FF", "Končano: 100.00%\r"};
    for (const std::vector<file>& batch : {std::vector{hi}, std::vector{hi, ff}}) {
        SCOPED_TRACE(batch.size());
        scratch_folder folder;
        for (const file& f : batch) folder.write(f.name, f.bytes);
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type("3\n");
        ASSERT_TRUE(program.wait_for(hex_top));
        program.type(std::to_string(batch.size()) + "\n");
        std::string expected = clear + menu + clear + hex_top;
        for (std::size_t k = 0; k < batch.size(); ++k) {
            SCOPED_TRACE(batch[k].name);
            ASSERT_TRUE(program.wait_for(ask_input));
            program.type(batch[k].name + "\n");
            ASSERT_TRUE(program.wait_for(ask_hex));
            program.type(batch[k].output + "\n");
            ASSERT_TRUE(program.wait_for(press_key));
            ASSERT_TRUE(program.waits_for_key());
            expected +=
                file_number(static_cast<int>(k + 1)) + ask_input + ask_hex + "\n" + batch[k].progress + press_key;
            EXPECT_PRED_FORMAT2(same_bytes, expected, program.output());
            EXPECT_EQ(folder.read(batch[k].output), batch[k].digits);
            program.type(" ");
        }
        ASSERT_TRUE(program.wait_for(hex_top));
        program.type("0\n");
        ASSERT_TRUE(program.wait_for(clear + menu));
        program.type("7\n");
        EXPECT_TRUE(exited_cleanly(program.wait_status()));
        EXPECT_PRED_FORMAT2(same_bytes, expected + clear + hex_top + clear + menu, program.output());
    }
}

// Every kind of key is taken whole by the key wait, and answers typed ahead
// on one line are left to the prompts that follow.
TEST(OnATerminal, TheKeyWaitTakesOneWholeKeyAndLeavesTypedAheadAnswers)
{
    const std::string until_key =
        clear + menu + clear + oct_top + file_number(1) + ask_input + ask_oct + "\n" + "Končano: 100.00%\r" + press_key;
    for (const auto& key : {"x"s, "\n"s, "\x1b[A"s, "\x1bOP"s, "\x1b[15~"s, "š"s, "\x1b"s}) {
        SCOPED_TRACE(printable(key));
        scratch_folder folder;
        folder.write("a.txt", "A");
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type("5\n");
        ASSERT_TRUE(program.wait_for(oct_top));
        program.type("1 a.txt a.oct 0\n");
        ASSERT_TRUE(program.wait_for(press_key));
        ASSERT_TRUE(program.waits_for_key());
        EXPECT_PRED_FORMAT2(same_bytes, until_key, program.output());
        program.type(key);
        ASSERT_TRUE(program.wait_for(clear + oct_top + clear + menu));
        program.type("7\n");
        EXPECT_TRUE(exited_cleanly(program.wait_status()));
        EXPECT_PRED_FORMAT2(same_bytes, until_key + clear + oct_top + clear + menu, program.output());
        EXPECT_EQ(folder.read("a.oct"), "101");
    }
}

// An answer begun but not ended when a key request comes (the next file's
// name, the next batch's count) stays the start of that answer: the key is
// one pressed after the request, and the rest of the answer typed after
// the key joins it.
TEST(OnATerminal, AnAnswerHalfTypedBeforeTheKeyRequestStaysTheStartOfThatAnswer)
{
    const std::string one_byte = ask_hex + "\n" + "Končano: 100.00%\r" + press_key;
    const struct {
        const char* what;
        std::string typed;  // at the menu, the answer begun at its end
        std::string prompt;  // at which the begun answer waits after the key
        std::string finished;  // typed then
        std::string after_key;
    } rows[] = {
        {"a name", "3\n2 a.txt a.hex\nxh5", ask_input, " x.hex\n", file_number(2) + ask_input + one_byte},
        {"a count", "3\n1 a.txt a.hex\n1", hex_top, " xh5 x.hex\n",
         clear + hex_top + file_number(1) + ask_input + one_byte},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        folder.write("xh5", "A");
        pty_session program(folder.path());
        ASSERT_TRUE(program.wait_for(menu));
        program.type(row.typed);
        ASSERT_TRUE(program.wait_for(press_key));
        ASSERT_TRUE(program.waits_for_key());
        const std::string until_key = clear + menu + clear + hex_top + hi_to_hex(1);
        EXPECT_PRED_FORMAT2(same_bytes, until_key, program.output());
        program.type("k");
        ASSERT_TRUE(program.wait_for(row.prompt)) << "the key is taken, and the begun answer waits for its end";
        program.type(row.finished);
        ASSERT_TRUE(program.wait_for(press_key));
        ASSERT_TRUE(program.waits_for_key());
        EXPECT_PRED_FORMAT2(same_bytes, until_key + row.after_key, program.output());
        EXPECT_EQ(folder.read("x.hex"), "41");
        program.type("k");
        ASSERT_TRUE(program.wait_for(clear + hex_top));
        program.type("0\n7\n");
        EXPECT_TRUE(exited_cleanly(program.wait_status()));
        EXPECT_EQ(folder.read("a.hex"), "4869");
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
    ASSERT_TRUE(program.waits_for_key()) << "the key wait turns echo and line mode off";
    ::kill(program.pid(), GetParam());
    const int status = program.wait_status();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), GetParam());
    const termios after = program.terminal_settings();
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_cc[VMIN], before.c_cc[VMIN]);
    EXPECT_EQ(after.c_cc[VTIME], before.c_cc[VTIME]);
}

INSTANTIATE_TEST_SUITE_P(Signals, SignalDuringKeyWait, testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const testing::TestParamInfo<int>& info) { return std::string(sigabbrev_np(info.param)); });

// A stop signal during the key wait gives the terminal back its settings
// first; once the program goes on, the wait starts again with echo and line
// mode off and takes the next key. As a job under a shell the program stops
// until it is continued. As the leader of the terminal's session its process
// group is orphaned and a stop signal cannot stop it: there the raw settings
// are marked first, and only the restoring of the settings that the wait
// found, then taking them afresh, clears the mark.
TEST(OnATerminal, TheKeyWaitGoesOnAfterASuspendSignal)
{
    for (const job_control jobs : {job_control::foreground_job, job_control::none}) {
        SCOPED_TRACE(jobs == job_control::foreground_job ? "a job under a shell" : "an orphaned process group");
        scratch_folder folder;
        pty_session program(folder.path(), jobs);
        ASSERT_TRUE(program.wait_for(menu));
        const termios before = program.terminal_settings();
        program.type("9\n");
        ASSERT_TRUE(program.wait_for(wrong_choice));
        ASSERT_TRUE(program.waits_for_key());
        const cc_t kill_character = before.c_cc[VKILL];
        if (jobs == job_control::none) {
            termios marked = program.terminal_settings();
            marked.c_cc[VKILL] = static_cast<cc_t>(kill_character + 1);
            program.set_terminal_settings(marked);
        }
        ::kill(program.pid(), SIGTSTP);
        if (jobs == job_control::foreground_job) {
            ASSERT_TRUE(eventually([&] {
                const char state = process_state(program.pid());
                return state == 'T' || state == 't';  // 't' when traced
            })) << "the job stops";
            const termios stopped = program.terminal_settings();
            EXPECT_EQ(stopped.c_lflag, before.c_lflag);
            EXPECT_EQ(stopped.c_cc[VMIN], before.c_cc[VMIN]);
            EXPECT_EQ(stopped.c_cc[VTIME], before.c_cc[VTIME]);
            // Only now: a continue signal discards a stop signal still pending.
            ::kill(program.pid(), SIGCONT);
        }
        ASSERT_TRUE(program.wait_until([&] {
            return program.terminal_settings().c_cc[VKILL] == kill_character && program.waits_for_key(0ms);
        })) << "the wait starts again; the kill character is "
            << int{program.terminal_settings().c_cc[VKILL]};
        EXPECT_PRED_FORMAT2(same_bytes, clear + menu + wrong_choice, program.output());
        program.type("k");
        ASSERT_TRUE(program.wait_for(wrong_choice + clear + menu));
        program.type("7\n");
        EXPECT_TRUE(exited_cleanly(program.wait_status()));
        EXPECT_EQ(program.terminal_settings().c_lflag, before.c_lflag);
    }
}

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
    EXPECT_PRED_FORMAT2(same_bytes,
                        menu + oct_top + oct_top + oct_top + file_number(1) + ask_input + ask_oct + "\n" +
                            "Končano: 33.33%\r" + "Končano: 66.67%\r" + "Končano: 100.00%\r" + press_key +
                            file_number(2) + ask_input + oct_top + file_number(1) + ask_input + ask_oct + oct_top +
                            menu,
                        run.output);
    EXPECT_EQ(folder.read("a.oct"), "141142143");
    EXPECT_FALSE(folder.exists("b.txt"));
    EXPECT_FALSE(folder.exists("0"));
}

using named_files = std::vector<std::pair<std::string, std::string>>;

struct files_row {
    const char* what;
    named_files in;
    std::string answers;
    named_files out;  // each must exist with exactly these bytes
    std::string console;  // the whole output, where it is checked
};

// Answers as a file that PowerShell 5.1 writes with `>`: UTF-16, little end
// first, after its byte-order mark.
std::string utf16_file(std::u16string_view text)
{
    std::string bytes = "\xFF\xFE";
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

TEST(OnAPipe, FilesInAnswersAndFilesOut)
{
    const std::string hi_session = menu + hex_top + hi_to_hex(1) + hex_top + menu;
    const files_row rows[] = {
        {"names with spaces in quotes",
         {{"Ana Novak.txt", "Hi"}},
         "3 1 \"Ana Novak.txt\" \"a b.hex\" 0 7",
         {{"a b.hex", "4869"}},
         hi_session},
        {"answers after a UTF-8 byte-order mark",
         {{"a.txt", "Hi"}},
         "\xEF\xBB\xBF"
         "3 1 a.txt a.hex 0 7",
         {{"a.hex", "4869"}},
         hi_session},
        {"answers in UTF-16 with its byte-order mark",
         {{"Ana Novak.txt", "Hi"}},
         utf16_file(u"3\r\n1\r\n\"Ana Novak.txt\" čaša.hex\r\n0\r\n7\r\n"),
         {{"čaša.hex", "4869"}},
         hi_session},
        {"an empty input gives an empty output and no progress line",
         {{"empty", ""}},
         "3 1 empty empty.hex 0 7",
         {{"empty.hex", ""}},
         menu + hex_top + file_number(1) + ask_input + ask_hex + "\n" + press_key + hex_top + menu},
        {"an existing output is emptied and rewritten",
         {{"a.txt", "Hi"}, {"a.hex", "old contents that are longer"}},
         "3 1 a.txt a.hex 0 7",
         {{"a.hex", "4869"}},
         ""},
        {"each file of a batch starts a fresh group",
         {{"one", "4"}, {"two", "4869"}},
         "4 2 one one.out two two.out 0 7",
         {{"one.out", ""}, {"two.out", "Hi"}},
         ""},
        {"so does the first file of the next batch",
         {{"one", "4"}, {"two", "869"}},
         "4 1 one one.out 1 two two.out 0 7",
         {{"one.out", ""}, {"two.out", "\x86"}},
         ""},
        {"and of the next visit to the screen",
         {{"one", "4"}, {"two", "869"}},
         "4 1 one one.out 0 4 1 two two.out 0 7",
         {{"one.out", ""}, {"two.out", "\x86"}},
         ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        scratch_folder folder;
        for (const auto& [name, bytes] : row.in) folder.write(name, bytes);
        const piped_run run = run_piped(folder.path(), row.answers);
        EXPECT_TRUE(exited_cleanly(run.status));
        for (const auto& [name, bytes] : row.out) {
            SCOPED_TRACE(name);
            EXPECT_TRUE(folder.exists(name));
            EXPECT_PRED_FORMAT2(same_bytes, bytes, folder.read(name));
        }
        if (!row.console.empty()) {
            EXPECT_PRED_FORMAT2(same_bytes, row.console, run.output);
        }
    }
}

// An answer is whole however standard input hands it over: a name split
// between two reads is one name, as is an answer that comes byte by byte.
TEST(OnAPipe, AnAnswerSplitAcrossReadsIsOneAnswer)
{
    std::vector<std::string> bytewise;
    for (const char c : "3 1 a.txt a.hex 0 7"s) bytewise.emplace_back(1, c);
    for (const std::vector<std::string>& pieces : {std::vector<std::string>{"3 1 a.t", "xt a.hex 0 7"}, bytewise}) {
        SCOPED_TRACE(pieces.size());
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        piped_session program(folder.path());
        for (std::size_t i = 0; i < pieces.size(); ++i) {
            program.send(pieces[i]);
            // The program has taken this piece and waits for the rest.
            if (i + 1 < pieces.size()) {
                ASSERT_TRUE(program.waits_for_answers()) << printable(pieces[i]);
            }
        }
        const piped_run run = program.finish();
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_PRED_FORMAT2(same_bytes, menu + hex_top + hi_to_hex(1) + hex_top + menu, run.output);
        EXPECT_EQ(folder.read("a.hex"), "4869");
    }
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
        EXPECT_PRED_FORMAT2(same_bytes, expected, lines);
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
    for (const auto& [encode, decode, extension] :
         {std::tuple{"1", "2", ".bin"}, {"3", "4", ".hex"}, {"5", "6", ".oct"}}) {
        SCOPED_TRACE(extension);
        const std::string e = extension;
        const piped_run run =
            run_piped(folder.path(), std::string(encode) + " 2 all all" + e + " random random" + e + " 0 " + decode +
                                         " 2 all" + e + " all.back random" + e + " random.back 0 7");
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
        {"directory as output", nullptr, "a.txt dir", "Napaka: izhodne datoteke »dir« ni mogoče ustvariti: to je mapa.",
         untouched},
        // A regular file whose first read fails: the program's own memory
        // at offset 0, where nothing is mapped.
        {"read error", nullptr, "/proc/self/mem out.hex",
         "Napaka: branje datoteke »/proc/self/mem« ni uspelo: vhodno-izhodna napaka naprave. Izhodna datoteka "
         "»out.hex« je nepopolna.",
         [](const scratch_folder& f) {
             EXPECT_TRUE(f.exists("out.hex"));
             EXPECT_EQ(f.read("out.hex"), "");
         }},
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
        EXPECT_NE(run.output.find("\n" + row.message + press_key + file_number(2)), std::string::npos)
            << printable(run.output);
        EXPECT_EQ(folder.read("good.hex"), "4869");
        row.check(folder);
    }
}

std::string zeros(std::size_t count) { return std::string(count, '0'); }

struct digit_text_row {
    const char* menu;
    std::string text;
    std::string bytes;
    std::string message;  // empty when the file simply converts
};

TEST(OnAPipe, DecodeScreensKeepTheGoodBytesAndSayWhereTheTextWentWrong)
{
    const std::string bom = "\xEF\xBB\xBF";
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
        // Past the first block of 65536 bytes, on its last byte and on the
        // first of the next, and across the edge between the two.
        {"4", zeros(70000) + "G", std::string(35000, '\0'),
         bad_character("šestnajstiški", "»G«", 70001, "šestnajstiška")},
        {"2", zeros(65535) + "2", std::string(8191, '\0'), bad_character("dvojiški", "»2«", 65536, "dvojiška")},
        {"2", zeros(65536) + "\x7f", std::string(8192, '\0'),
         bad_character("dvojiški", "s kodo 0x7F", 65537, "dvojiška")},
        {"6", zeros(65538) + "400", std::string(21846, '\0'), group_too_large("400", 65539)},
        {"6", zeros(65532) + "  777", std::string(21844, '\0'), group_too_large("777", 65535)},
        {"6", zeros(65532) + " 5\n00", std::string(21844, '\0'), group_too_large("500", 65534)},
        // A UTF-8 byte-order mark at the very start is passed over, and
        // positions still count its bytes; anywhere else it is no digit.
        {"4", bom + "4869", "Hi", ""},
        {"2", bom + "01001000", "H", ""},
        {"6", bom + "110", "H", ""},
        {"4", bom, "", ""},
        {"4", bom + "48G9", "H", bad_character("šestnajstiški", "»G«", 6, "šestnajstiška")},
        {"6", bom + "400", "", group_too_large("400", 4)},
        {"4", bom + bom + "48", "", bad_character("šestnajstiški", "s kodo 0xEF", 4, "šestnajstiška")},
        {"4", "48" + bom, "H", bad_character("šestnajstiški", "s kodo 0xEF", 3, "šestnajstiška")},
        {"4", "\xEF\xBB", "", bad_character("šestnajstiški", "s kodo 0xEF", 1, "šestnajstiška")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(printable(row.text.size() > 40 ? "..." + row.text.substr(row.text.size() - 40) : row.text));
        scratch_folder folder;
        folder.write("in", row.text);
        const piped_run run = run_piped(folder.path(), std::string(row.menu) + " 1 in out 0 7");
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_PRED_FORMAT2(same_bytes, row.bytes, folder.read("out"));
        const std::size_t key = run.output.find(press_key);
        ASSERT_NE(key, std::string::npos);
        const std::string before_key = run.output.substr(0, key);
        EXPECT_TRUE(before_key.ends_with("\r" + row.message))
            << printable(before_key.substr(before_key.size() > 400 ? before_key.size() - 400 : 0));
    }
}

// The input ends at the prompt that a row names: that prompt is the last
// thing written, and the program ends cleanly there.
TEST(OnAPipe, TheEndOfInputAtAnyPromptEndsTheProgramCleanly)
{
    const struct {
        std::string answers;
        std::string output;
    } rows[] = {
        {"", menu},
        {"3", menu + hex_top},
        {"3 1", menu + hex_top + file_number(1) + ask_input},
        {"3 1 a.txt", menu + hex_top + file_number(1) + ask_input + ask_hex},
        {"3 1 a.txt a.hex", menu + hex_top + hi_to_hex(1) + hex_top},
        {"0", menu + wrong_choice + menu},
        {"abc", menu + wrong_choice + menu},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.answers);
        scratch_folder folder;
        folder.write("a.txt", "Hi");
        const piped_run run = run_piped(folder.path(), row.answers);
        EXPECT_TRUE(exited_cleanly(run.status));
        EXPECT_PRED_FORMAT2(same_bytes, row.output, run.output);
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
