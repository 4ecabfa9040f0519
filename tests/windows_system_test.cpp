// The Windows system layer's files and texts, run under wine in CI: why a
// name cannot be opened, in the terms the POSIX side uses; one identity for
// one file under every name; UTF-8 names and texts through UTF-16.

#include "console/system.hpp"
#include "console/windows/errors.hpp"
#include "console/windows/unicode.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
namespace system = zelbanik::console::system;
using zelbanik::console::file_problem;
using zelbanik::console::file_identity;

// A folder of its own, the current folder for the life of the fixture,
// holding a.txt ("Hi"), b.txt ("Bye"), čaša.txt ("Ž") and the folder dir.
class WindowsFiles : public testing::Test {
protected:
    void SetUp() override
    {
        previous_ = fs::current_path();
        folder_ = fs::temp_directory_path() / ("zelbanik-windows-test-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(folder_ / "dir");
        fs::current_path(folder_);
        write("a.txt", "Hi");
        write("b.txt", "Bye");
        write("\xC4\x8D" "a\xC5\xA1" "a.txt", "\xC5\xBD");
    }
    void TearDown() override
    {
        fs::current_path(previous_);
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    static fs::path path_of(const std::string& utf8) { return fs::path(zelbanik::console::windows::utf16_from_utf8(utf8)); }
    static void write(const std::string& name, const std::string& bytes)
    {
        std::ofstream(path_of(name), std::ios::binary) << bytes;
    }
    static std::string read(const std::string& name)
    {
        std::ifstream in(path_of(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path previous_;
    fs::path folder_;
};

struct open_row {
    const char* name;
    file_problem expected;
};

TEST_F(WindowsFiles, AnInputIsOnlyAFileOnADiskAndEveryRefusalSaysWhy)
{
    const open_row rows[] = {
        {"a.txt", file_problem::none},
        {"\xC4\x8D" "a\xC5\xA1" "a.txt", file_problem::none},  // čaša.txt
        {"nope.txt", file_problem::not_found},
        {"nope/a.txt", file_problem::not_found},
        {"dir/nope.txt", file_problem::not_found},
        {"a.txt/x", file_problem::not_a_folder},
        {"a.txt/", file_problem::not_a_folder},
        {"dir", file_problem::is_directory},
        {"dir/", file_problem::is_directory},
        {"NUL", file_problem::not_regular},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        system::opened_input opened;
        EXPECT_EQ(system::open_input(row.name, opened).problem, row.expected);
        if (row.expected != file_problem::none) continue;
        EXPECT_EQ(opened.length, read(row.name).size());
        system::close_file(opened.file);
    }
}

TEST_F(WindowsFiles, AnOutputIsCreatedOrOpenedWithoutLosingItsContents)
{
    const open_row rows[] = {
        {"new.hex", file_problem::none},
        {"b.txt", file_problem::none},
        {"\xC5\xBE" "aba.hex", file_problem::none},  // žaba.hex
        {"NUL", file_problem::none},
        {"dir", file_problem::is_directory},
        {"dir/", file_problem::is_directory},
        {"new/", file_problem::name_ends_in_slash},
        {"a.txt/", file_problem::file_before_slash},
        {"nope/out.hex", file_problem::not_found},
        {"a.txt/out.hex", file_problem::not_a_folder},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        system::opened_output opened;
        EXPECT_EQ(system::open_output(row.name, opened).problem, row.expected);
        if (row.expected != file_problem::none) continue;
        system::close_file(opened.file);
    }
    EXPECT_EQ(read("b.txt"), "Bye");
    EXPECT_TRUE(fs::exists(path_of("\xC5\xBE" "aba.hex")));
}

TEST_F(WindowsFiles, OneFileHasOneIdentityUnderEveryNameAndLink)
{
    ASSERT_TRUE(::CreateHardLinkW(L"link.txt", L"a.txt", nullptr));
    system::opened_input input;
    ASSERT_FALSE(system::open_input("a.txt", input));
    struct identity_row {
        const char* name;
        bool same;
    };
    const identity_row rows[] = {
        {"a.txt", true}, {"./a.txt", true}, {"dir/../a.txt", true}, {"dir\\..\\a.txt", true},
        {"link.txt", true}, {"b.txt", false}, {"NUL", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        system::opened_output output;
        ASSERT_FALSE(system::open_output(row.name, output));
        EXPECT_EQ(output.identity == input.identity, row.same);
        system::close_file(output.file);
    }
    system::close_file(input.file);
    EXPECT_EQ(read("a.txt"), "Hi");
}

TEST_F(WindowsFiles, AnOutputIsEmptiedOnlyWhenAskedAndThenWrittenExactly)
{
    system::opened_output output;
    ASSERT_FALSE(system::open_output("b.txt", output));
    EXPECT_FALSE(output.empty);
    EXPECT_EQ(read("b.txt"), "Bye");
    ASSERT_FALSE(system::empty_file(output.file));
    const std::string bytes("a\r\nb\n\x1a\0c", 8);
    ASSERT_FALSE(system::write_file(output.file, bytes));
    ASSERT_FALSE(system::close_file(output.file));
    EXPECT_EQ(read("b.txt"), bytes);
}

struct error_row {
    DWORD code;
    file_problem expected;
};

TEST(WindowsErrors, Win32ErrorsTakeTheTermsThePosixSideUses)
{
    const error_row rows[] = {
        {ERROR_FILE_NOT_FOUND, file_problem::not_found},
        {ERROR_PATH_NOT_FOUND, file_problem::not_found},
        {ERROR_ACCESS_DENIED, file_problem::no_permission},
        {ERROR_WRITE_PROTECT, file_problem::read_only},
        {ERROR_DISK_FULL, file_problem::disk_full},
        {ERROR_HANDLE_DISK_FULL, file_problem::disk_full},
        {ERROR_SHARING_VIOLATION, file_problem::busy},
        {ERROR_FILENAME_EXCED_RANGE, file_problem::name_too_long},
        {ERROR_CRC, file_problem::input_output},
        {ERROR_NOT_READY, file_problem::input_output},
        {ERROR_DEV_NOT_EXIST, file_problem::no_device},
        {ERROR_BROKEN_PIPE, file_problem::broken_pipe},
        {ERROR_TOO_MANY_OPEN_FILES, file_problem::too_many_open},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const auto error = zelbanik::console::windows::error_from_win32(row.code);
        EXPECT_EQ(error.problem, row.expected);
        EXPECT_TRUE(error.system_text.empty());
    }
    // A cause without a term of its own keeps the system's text, without
    // the line end and full stop Windows puts after it.
    const auto other = zelbanik::console::windows::error_from_win32(ERROR_INVALID_NAME);
    EXPECT_EQ(other.problem, file_problem::other);
    EXPECT_FALSE(other.system_text.empty());
    EXPECT_NE(other.system_text.back(), '\n');
    EXPECT_NE(other.system_text.back(), '.');
}

TEST(WindowsUnicode, TextsGoThroughUtf16AndBackUnchanged)
{
    using zelbanik::console::windows::utf16_from_utf8;
    using zelbanik::console::windows::utf8_from_utf16;
    const std::string texts[] = {
        "", "a.txt", "\xC4\x8D\xC5\xA1\xC5\xBE \xC4\x8C\xC5\xA0\xC5\xBD",  // čšž ČŠŽ
        "\xE2\x82\xAC \xF0\x9F\x98\x80",                                    // € and an emoji
        std::string("a\0b\r\n", 5),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(text)), text);
    }
    EXPECT_EQ(utf16_from_utf8("\xC5\xA1"), L"\x0161");
    EXPECT_EQ(utf8_from_utf16(L"\xD83D"), "\xEF\xBF\xBD");  // half a pair
}

}  // namespace
