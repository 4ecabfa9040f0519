/*
 * Checks, with tables of literal cases, the functions that read a typed number, choose a
 * conversion from a menu number and put the facts about a file into Slovenian messages. Each test
 * calls a function directly and compares its whole result, so no file or terminal takes part and
 * the tests share no state. An outcome's message depends on the conversion as well as on the
 * facts, so that test goes through the same menu lookup that the last test checks by itself. The
 * expected texts are spelled out here, so a change of wording has to be made in both places.
 */
#include "codec/block_kernels.hpp"
#include "shell/answer.hpp"
#include "shell/conversions.hpp"
#include "shell/messages.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using namespace zelbanik;

// An empty value means that the token must be refused, which keeps a refusal apart from a parsed
// 0.
struct number_row {
    std::string token;
    std::optional<int> value;
};

TEST(ParseNumber, AcceptsOnlyWholeDecimalIntegersWithinInt)
{
    // The rows step over both ends of int: 2147483647 is taken and 2147483648 refused. The lowest
    // int is written as a subtraction because 2147483648 by itself does not fit an int, and the
    // minus sign would be applied only afterwards. 4294967299 is 2^32 + 3, so a parser that cut
    // the value to 32 bits would return a believable 3.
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
        // Two optionals are equal when both are empty or both hold the same number, so one
        // comparison covers accepted and refused tokens.
        EXPECT_EQ(shell::parse_number(row.token), row.value);
    }
}

TEST(Messages, FillReplacesEachPlaceholderInOrder)
{
    EXPECT_EQ(shell::fill("a %s b %s c", {"1", "22"}), "a 1 b 22 c");
    // A value that itself holds %s goes in as it is and is not filled again. This matters for file
    // names, which may contain those two characters.
    EXPECT_EQ(shell::fill("%s%s", {"x", "%s"}), "x%s");
    // A percent sign without an s after it is plain text and uses up no value.
    EXPECT_EQ(shell::fill("100% %s", {"z"}), "100% z");
}

TEST(Messages, ShowCharactersPrintableOrByCode)
{
    // A visible character stands between quotation marks; the others are told by their code with
    // two hexadecimal digits.
    EXPECT_EQ(shell::shown_character('G'), "»G«");
    EXPECT_EQ(shell::shown_character(0x00), "s kodo 0x00");
    // The space counts as one to be told by code, since between the quotation marks it would look
    // like nothing at all.
    EXPECT_EQ(shell::shown_character(' '), "s kodo 0x20");
    // The highest byte must come out as two digits. Taken as a negative char and widened, it would
    // print as 0xFFFFFFFF.
    EXPECT_EQ(shell::shown_character(0xFF), "s kodo 0xFF");
    EXPECT_EQ(shell::shown_character(0x7F), "s kodo 0x7F");
}

TEST(Messages, EveryKindOfFileErrorIsToldInSlovenian)
{
    using console::file_problem;
    // The loop goes by the numeric order of the enumerators: not_found must stay the first real
    // problem, and system_error must stay behind those that have words of their own. A problem
    // added after system_error would not be checked here.
    for (int k = static_cast<int>(file_problem::not_found); k < static_cast<int>(file_problem::system_error); ++k) {
        const auto problem = static_cast<file_problem>(k);
        if (problem == file_problem::same_as_input) continue;  // a message of its own
        SCOPED_TRACE(k);
        const std::string reason = shell::reason_text({problem, {}});
        EXPECT_FALSE(reason.empty());
        // With no system text, system_error gives the general "neznana napaka". A problem that
        // gives the same words has no reason of its own.
        EXPECT_NE(reason, shell::reason_text({file_problem::system_error, {}}));
    }
    // A code without a reason of its own is named, in a Slovenian frame.
    EXPECT_EQ(shell::reason_text({file_problem::system_error, "EUCLEAN (117)"}), "sistemska napaka EUCLEAN (117)");
    // The system's text is escaped too: the ESC byte becomes the four characters \x1b, so it
    // cannot act on the terminal.
    EXPECT_EQ(shell::reason_text({file_problem::system_error, "Neznano\x1b"}), "sistemska napaka Neznano\\x1b");
    // A bare number is the form in which the Windows layer passes on a code that it has no words
    // for.
    EXPECT_EQ(shell::reason_text({file_problem::system_error, "1234"}), "sistemska napaka 1234");
    EXPECT_EQ(shell::reason_text({file_problem::system_error, {}}), "neznana napaka");
}

TEST(Messages, NamesAreShownWithoutControlCharactersOrBrokenLetters)
{
    // The doubled backslashes in the second column stand for one shown backslash, so a control
    // byte turns into four visible characters. In the C1 row the literal is split after \x9b
    // because the digits 31 would otherwise be read as part of the same escape. The 300-letter
    // name is cut to 256 letters and an ellipsis. In the last row U+200D and U+2010 lie just
    // outside U+200E to U+200F, U+2029 and U+202F outside U+202A to U+202E, and U+2065 and U+206A
    // outside U+2066 to U+2069.
    const struct {
        std::string name;
        std::string shown;
    } rows[] = {
        {"a.txt", "a.txt"},
        {"čšž ČŠŽ €😀", "čšž ČŠŽ €😀"},
        {"a\x1b[2Jb", "a\\x1b[2Jb"},
        {"tab\there\nnl\r\x7f", "tab\\x09here\\x0anl\\x0d\\x7f"},
        {"\xc2\x9b" "31m", "\\xc2\\x9b31m"},         // a C1 control character
        {"bad\xff\xc5", "bad\\xff\\xc5"},            // not UTF-8, and a cut letter
        {"\xed\xa0\x80", "\\xed\\xa0\\x80"},          // a surrogate
        {"\xe0\x80\xaf", "\\xe0\\x80\\xaf"},          // an overlong form
        {std::string(300, 'n'), std::string(256, 'n') + "…"},
        // Format characters that turn the direction of text, at the ends of
        // their ranges, and the letters beside them, which stay.
        {"\u200E\u200F", "\\xe2\\x80\\x8e\\xe2\\x80\\x8f"},
        {"\u061C", "\\xd8\\x9c"},
        {"a\u202Ab\u202Ec", "a\\xe2\\x80\\xaab\\xe2\\x80\\xaec"},
        {"\u2066\u2069", "\\xe2\\x81\\xa6\\xe2\\x81\\xa9"},
        {"\u200D\u2010\u2029\u202F\u2065\u206A\u061B", "\u200D\u2010\u2029\u202F\u2065\u206A\u061B"},
    };
    for (const auto& row : rows) {
        // The raw name may hold control bytes or broken UTF-8, so the trace shows it in
        // GoogleTest's escaped form.
        SCOPED_TRACE(testing::PrintToString(row.name));
        EXPECT_EQ(shell::shown_name(row.name), row.shown);
    }
}

TEST(Messages, ANameTooLongIsToldWithTheLongestTheSystemTakes)
{
    using console::answer_length;
    // The mark too_long decides, not the text: 300 letters would fit within both limits used
    // below, yet long_name must be reported.
    const console::answer fits{"a.txt"}, long_name{std::string(300, 'n'), answer_length::too_long};
    const std::string shown = std::string(256, 'n') + "…";
    const std::string input_line =
        "\nNapaka: ime vhodne datoteke »" + shown + "« je predolgo: sistem sprejme imena do ";
    const std::string output_line =
        "\nNapaka: ime izhodne datoteke »" + shown + "« je predolgo: sistem sprejme imena do ";
    // The unit picks the noun of the message: bytes give "bajtov", UTF-16 units give "znakov".
    const console::name_limit linux_names{4096, console::name_unit::byte};
    const console::name_limit windows_names{32767, console::name_unit::utf16_unit};
    EXPECT_EQ(shell::names_too_long_message(long_name, fits, linux_names), input_line + "4096 bajtov.");
    EXPECT_EQ(shell::names_too_long_message(fits, long_name, windows_names), output_line + "32767 znakov.");
    // When both names are too long, both lines appear, the input's first, each with its own
    // leading line break.
    EXPECT_EQ(shell::names_too_long_message(long_name, long_name, linux_names),
              input_line + "4096 bajtov." + output_line + "4096 bajtov.");
}

TEST(Messages, EachOutcomeOfAFileIsToldFromItsFactsAlone)
{
    using console::file_problem;
    using zelbanik::shell::stop_reason;
    // The ESC in the input name makes each message that mentions it also prove that names are
    // escaped.
    const shell::file_names names{"in\x1b.txt", "out.bin"};
    // The optional is dereferenced unchecked, so a row's menu number must lie between 1 and 6.
    const auto conversion = [](int menu) { return *shell::conversion_for(menu); };
    // An outcome with the facts that a row names; the rest as at a clean end.
    struct facts {
        stop_reason reason = stop_reason::end_of_input;
        file_problem problem = file_problem::none;
        std::uint64_t bytes_read = 0, length = 0;
        std::uint8_t character = 0;
        int group_value = 0;
        std::uint64_t group_offset = 0;
        int digits_left = 0;
        bool grew = false;
    };
    // Copies each fact into the program's own type. The system text stays empty, so the reason in
    // a message can come only from the problem's kind.
    const auto outcome = [](const facts& f) {
        shell::file_outcome o;
        o.reason = f.reason;
        o.error = {f.problem, {}};
        o.bytes_read = f.bytes_read;
        o.length = f.length;
        o.stopping_character = f.character;
        o.group_value = f.group_value;
        o.group_offset = f.group_offset;
        o.digits_left = f.digits_left;
        o.input_grew = f.grew;
        return o;
    };
    // The menu number sets the digit system that a message speaks of: 4 names a hexadecimal digit,
    // 6 the octal limit 377, 2 groups of eight digits. Places count from 1: the bad character is
    // the last byte read, the 70000th, and the group at 65535 ends with byte 65537. 0401 is octal
    // for 257, two above the largest byte. Eleven binary digits make one group of 8 and leave 3.
    // An end of input is silent only if nothing is left over, the length was reached and the input
    // did not grow.
    const struct {
        const char* what;
        int menu;
        facts outcome;
        std::string message;
    } rows[] = {
        {"clean end", 1, {.reason = stop_reason::end_of_input, .bytes_read = 5, .length = 5}, ""},
        {"input missing", 1, {.reason = stop_reason::input_not_opened, .problem = file_problem::not_found},
         "\nNapaka: vhodne datoteke »in\\x1b.txt« ni mogoče odpreti: datoteka ali mapa ne obstaja."},
        {"output not created", 1, {.reason = stop_reason::output_not_created, .problem = file_problem::read_only},
         "\nNapaka: izhodne datoteke »out.bin« ni mogoče ustvariti: datotečni sistem je samo za branje."},
        {"same file", 1, {.reason = stop_reason::output_is_input},
         "\nNapaka: izhodna datoteka »out.bin« je ista datoteka kot vhodna »in\\x1b.txt«; vhodna datoteka ostane "
         "nespremenjena."},
        {"read error", 1, {.reason = stop_reason::read_failed, .problem = file_problem::input_output},
         "\nNapaka: branje datoteke »in\\x1b.txt« ni uspelo: vhodno-izhodna napaka naprave. Izhodna datoteka "
         "»out.bin« je nepopolna."},
        {"write error", 1, {.reason = stop_reason::write_failed, .problem = file_problem::disk_full},
         "\nNapaka: pisanje v datoteko »out.bin« ni uspelo: disk je poln. Izhodna datoteka je nepopolna."},
        {"bad character", 4,
         {.reason = stop_reason::bad_character, .bytes_read = 70000, .length = 80000, .character = 'g'},
         "\nNapaka: datoteka »in\\x1b.txt« ni pravilen šestnajstiški zapis: znak »g« na mestu 70000 ni "
         "šestnajstiška števka. Izhodna datoteka »out.bin« je nepopolna: vsebuje le bajte pred tem znakom."},
        {"group too large", 6,
         {.reason = stop_reason::group_too_large, .bytes_read = 65537, .length = 65540, .group_value = 0401,
          .group_offset = 65535},
         "\nNapaka: datoteka »in\\x1b.txt« ni pravilen osmiški zapis: skupina »401« na mestu 65535 je večja od 377 "
         "in ni bajt. Izhodna datoteka »out.bin« je nepopolna: vsebuje le bajte pred to skupino."},
        {"digits left over", 2, {.reason = stop_reason::end_of_input, .bytes_read = 11, .length = 11, .digits_left = 3},
         "\nOpozorilo: datoteka »in\\x1b.txt« se konča z nepopolno skupino (3 od 8 števk); te števke niso "
         "pretvorjene."},
        {"input shrank", 1, {.reason = stop_reason::end_of_input, .bytes_read = 4096, .length = 8192},
         "\nOpozorilo: datoteka »in\\x1b.txt« je krajša, kot je bila ob začetku: prebranih bajtov: 4096 od 8192."},
        {"input grew", 1, {.reason = stop_reason::end_of_input, .bytes_read = 8192, .length = 8192, .grew = true},
         "\nOpozorilo: datoteka »in\\x1b.txt« je daljša, kot je bila ob začetku: pretvorjenih bajtov: 8192, le "
         "toliko, kot jih je imela ob začetku."},
        {"interrupted", 3, {.reason = stop_reason::interrupted, .bytes_read = 10, .length = 100},
         "\nNapaka: pretvorba datoteke »in\\x1b.txt« je prekinjena. Izhodna datoteka »out.bin« je nepopolna: "
         "vsebuje le, kar je bilo pretvorjeno do tedaj."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(shell::outcome_message(conversion(row.menu), names, outcome(row.outcome)), row.message);
    }
}

TEST(Messages, AnUnknownSetOfKernelsIsToldWithTheSetsThatThereAre)
{
    // The list is put together from the sets reported at run time, since they depend on the
    // processor that runs the test.
    std::string sets;
    for (const auto& set : zelbanik::codec::available_block_kernels())
        sets.append(sets.empty() ? "" : ", ").append(set.name);
    EXPECT_EQ(shell::unknown_kernels_message("avx9\x1b"),
              "zelbanik: Opozorilo: ZELBANIK_KERNELS=»avx9\\x1b« ne imenuje nobenega nabora jeder tega procesorja "
              "(na voljo: " +
                  sets + "); uporabljen je privzeti nabor.\n");
}

TEST(Conversions, MenuNumbersSelectDirectionAndSystem)
{
    using codec::digit_system;
    // Odd numbers encode and even ones decode, with each pair sharing a digit system.
    const struct {
        int menu;
        shell::conversion_direction direction;
        digit_system system;
    } rows[] = {
        {1, shell::conversion_direction::encode, digit_system::binary},      {2, shell::conversion_direction::decode, digit_system::binary},
        {3, shell::conversion_direction::encode, digit_system::hexadecimal}, {4, shell::conversion_direction::decode, digit_system::hexadecimal},
        {5, shell::conversion_direction::encode, digit_system::octal},       {6, shell::conversion_direction::decode, digit_system::octal},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.menu);
        const auto c = shell::conversion_for(row.menu);
        // The assertion leaves the test when there is no conversion, so the two lines below never
        // dereference an empty optional.
        ASSERT_TRUE(c.has_value());
        EXPECT_EQ(c->direction, row.direction);
        EXPECT_EQ(c->system, row.system);
    }
    // The numbers on either side of the range select nothing; 7 is the menu's exit, not a
    // conversion.
    EXPECT_FALSE(shell::conversion_for(0).has_value());
    EXPECT_FALSE(shell::conversion_for(7).has_value());
}

}  // namespace
