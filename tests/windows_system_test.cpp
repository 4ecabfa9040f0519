// The Windows system layer's files and texts, run under wine in CI: why a
// name cannot be opened, in the program's words; one identity for one file
// under every name, also on drives that number no files; UTF-8 names and
// texts through UTF-16.

#include "console/files.hpp"
#include "console/system.hpp"
#include "console/windows/errors.hpp"
#include "console/windows/identity.hpp"
#include "console/windows/unicode.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <windows.h>

namespace {

namespace fs = std::filesystem;
namespace system = zelbanik::console::system;
namespace windows = zelbanik::console::windows;
using zelbanik::console::file_problem;
using zelbanik::console::file_identity;

// A folder of its own, the current folder for the life of the fixture,
// holding a.txt ("Hi"), b.txt ("Bye"), čaša.txt ("Ž") and the folder dir.
class WindowsFiles : public testing::Test {
protected:
    void SetUp() override
    {
        // The old folder has to be noted before the change below, or TearDown would have nowhere
        // to return to.
        previous_ = fs::current_path();
        // The process number keeps test processes that run at the same time in separate folders.
        folder_ = fs::temp_directory_path() / ("zelbanik-windows-test-" + std::to_string(::GetCurrentProcessId()));
        fs::create_directories(folder_ / "dir");
        fs::current_path(folder_);
        write("a.txt", "Hi");
        write("b.txt", "Bye");
        // The literal is split because a hexadecimal escape takes in every hexadecimal digit that
        // follows: \x8D followed directly by a would be read as one longer escape.
        write("\xC4\x8D" "a\xC5\xA1" "a.txt", "\xC5\xBD");
    }
    void TearDown() override
    {
        // The folder has to be left first, because Windows does not delete a folder that is a
        // process's current one.
        fs::current_path(previous_);
        // With an error code to fill, remove_all reports a failed deletion there and does not
        // throw out of TearDown.
        std::error_code ignored;
        fs::remove_all(folder_, ignored);
    }
    // Goes through UTF-16 because a path made from plain chars is read in the native narrow
    // encoding, which need not be UTF-8.
    static fs::path path_of(const std::string& utf8) { return fs::path(zelbanik::console::windows::utf16_from_utf8(utf8)); }
    static void write(const std::string& name, const std::string& bytes)
    {
        // Binary mode keeps a line feed from becoming two bytes. The temporary stream closes at
        // the end of the statement, so the bytes can be read back at once.
        std::ofstream(path_of(name), std::ios::binary) << bytes;
    }
    static std::string read(const std::string& name)
    {
        // A file that cannot be opened reads as an empty string, so a comparison with "" does not
        // prove that the file exists.
        std::ifstream in(path_of(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }

private:
    fs::path previous_;
    fs::path folder_;
};

// A name and the outcome of opening it, used for both inputs and outputs; none means that the open
// must succeed.
struct open_row {
    const char* name;
    file_problem expected;
};

TEST_F(WindowsFiles, AnInputIsOnlyAFileOnADiskAndEveryRefusalSaysWhy)
{
    // The same name can fare differently as an output: a.txt/ is not_a_folder here but
    // file_before_slash there, and the device NUL is refused here but accepted there.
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
        // A refused open leaves no file to measure or close.
        if (row.expected != file_problem::none) continue;
        // The length counts bytes, not letters: a.txt has 2, and so has čaša.txt, whose single Ž
        // takes two bytes in UTF-8.
        EXPECT_EQ(opened.length, read(row.name).size());
        system::close_file(opened.file);
    }
}

TEST_F(WindowsFiles, AnOutputIsCreatedOrOpenedWithoutLosingItsContents)
{
    // The rows cover a new file, an existing one, a device and the refusals. A trailing slash is
    // told in three ways: after a folder, after a name that does not exist and after an existing
    // file.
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
    // The table opened and closed b.txt as an output, yet its bytes remain: opening does not empty
    // a file, which leaves time to compare identities first.
    EXPECT_EQ(read("b.txt"), "Bye");
    // Looks the file up by its UTF-16 name, which would fail if the bytes of the UTF-8 name had
    // been taken for some other encoding.
    EXPECT_TRUE(fs::exists(path_of("\xC5\xBE" "aba.hex")));
}

TEST_F(WindowsFiles, OneFileHasOneIdentityUnderEveryNameAndLink)
{
    // A hard link is a second name for the same file, so comparing names or paths could not tell
    // that the two are one.
    ASSERT_TRUE(::CreateHardLinkW(L"link.txt", L"a.txt", nullptr));
    system::opened_input input;
    // An error converts to true when something went wrong, so ASSERT_FALSE means that the open
    // succeeded. The input stays open throughout the table, as it does while a conversion runs.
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
        // Compares what the two opens report, so each identity is read from an open file and not
        // worked out from its name.
        EXPECT_EQ(output.identity == input.identity, row.same);
        system::close_file(output.file);
    }
    system::close_file(input.file);
    // a.txt was opened for writing under five names, and none of those opens may have changed it.
    EXPECT_EQ(read("a.txt"), "Hi");
}

TEST_F(WindowsFiles, AnOutputIsEmptiedOnlyWhenAskedAndThenWrittenExactly)
{
    system::opened_output output;
    ASSERT_FALSE(system::open_output("b.txt", output));
    EXPECT_FALSE(output.empty);
    EXPECT_EQ(read("b.txt"), "Bye");
    // Emptying is a step of its own after the open; the two checks above show that the old
    // contents were still there until now.
    ASSERT_FALSE(system::empty_file(output.file));
    // The length 8 is given because the text holds a zero byte, where a plain C string would end.
    // The line ends and the \x1a are bytes that a text mode on Windows would treat specially, so
    // they show that writing changes nothing.
    const std::string bytes("a\r\nb\n\x1a\0c", 8);
    ASSERT_FALSE(system::write_file(output.file, bytes));
    ASSERT_FALSE(system::close_file(output.file));
    EXPECT_EQ(read("b.txt"), bytes);
}

// Another program's hold on a file, as a CreateFileW that shares nothing.
class held_file {
public:
    // A share mode of 0 makes other opens of the file fail while this handle lives, even those of
    // the same process, so the test needs no second program.
    explicit held_file(const wchar_t* name)
        : handle_(::CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                                nullptr))
    {}
    // A copy would own the same handle, and it would then be closed twice.
    held_file(const held_file&) = delete;
    held_file& operator=(const held_file&) = delete;
    ~held_file()
    {
        if (held()) ::CloseHandle(handle_);
    }
    // CreateFileW reports failure with INVALID_HANDLE_VALUE and not with null, so a test against
    // null would take a failed open for a held file.
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_;
};

TEST_F(WindowsFiles, AForbiddenCharacterOrAFileHeldElsewhereIsToldInTheProgramsWords)
{
    // None of these files exists, so the expected answer also shows that a forbidden character is
    // told as such and not as a file that was not found.
    for (const char* name : {"a<b.txt", "a>b.txt", "a\"b.txt", "a|b.txt", "a?b.txt", "a*b.txt"}) {
        SCOPED_TRACE(name);
        system::opened_input input;
        EXPECT_EQ(system::open_input(name, input).problem, file_problem::invalid_name);
        system::opened_output output;
        EXPECT_EQ(system::open_output(name, output).problem, file_problem::invalid_name);
    }
    // The hold lasts to the end of the test body and is let go before TearDown, which could not
    // delete the file otherwise.
    const held_file hold(L"a.txt");
    ASSERT_TRUE(hold.held());
    system::opened_input input;
    EXPECT_EQ(system::open_input("a.txt", input).problem, file_problem::open_in_other_program);
    system::opened_output output;
    EXPECT_EQ(system::open_output("a.txt", output).problem, file_problem::open_in_other_program);
}

// Stand-ins for the calls a file's identity is read from, as drives that
// number no files answer them: with zero IDs, then with zero indexes too,
// then without a final path either.
bool zero_file_id(HANDLE handle, FILE_ID_INFO& id)
{
    // Asks the system first, so the volume's serial number stays real and only the file's own ID
    // is wiped.
    if (!windows::system_identity_source().file_id(handle, id)) return false;
    std::memset(id.FileId.Identifier, 0, sizeof id.FileId.Identifier);
    return true;
}
bool zero_file_index(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information)
{
    if (!windows::system_identity_source().file_information(handle, information)) return false;
    // Only the two halves of the index are cleared; the other facts about the file stay as the
    // system gave them.
    information.nFileIndexHigh = information.nFileIndexLow = 0;
    return true;
}
bool no_final_path(HANDLE, std::wstring&)
{
    ::SetLastError(ERROR_INVALID_FUNCTION);
    // Fails as a system call would, with the error code set beforehand, since a caller may read
    // the reason from GetLastError.
    return false;
}
bool real_file_index(HANDLE handle, BY_HANDLE_FILE_INFORMATION& information)
{
    return windows::system_identity_source().file_information(handle, information);
}
bool real_final_path(HANDLE handle, std::wstring& path)
{
    return windows::system_identity_source().final_path(handle, path);
}
// Each source takes one more means of identity away than the one before: first the file ID, then
// the index, then the final path.
constexpr windows::identity_source zero_ids{zero_file_id, real_file_index, real_final_path};
constexpr windows::identity_source zero_ids_and_indexes{zero_file_id, zero_file_index, real_final_path};
constexpr windows::identity_source no_identity{zero_file_id, zero_file_index, no_final_path};

struct source_row {
    const char* what;
    const windows::identity_source* source;
};
// GoogleTest finds this function by its name and prints the label where it would otherwise dump
// the bytes of the struct.
void PrintTo(const source_row& row, std::ostream* out) { *out << row.what; }

// The opens take the identity from the row's source for the life of a test.
class WindowsIdentity : public WindowsFiles, public testing::WithParamInterface<source_row> {
protected:
    void SetUp() override
    {
        WindowsFiles::SetUp();
        // The chosen source applies to the whole process, not to one object, so it is put in place
        // for a single test and has to be taken back afterwards.
        windows::use_identity_source(*GetParam().source);
    }
    void TearDown() override
    {
        windows::use_identity_source(windows::system_identity_source());
        WindowsFiles::TearDown();
    }
};

struct name_row {
    const char* name;
    bool same;
};

// Creates an output of every name in turn while `input` is open.
void expect_outputs(const zelbanik::console::input_file& input, std::initializer_list<name_row> rows)
{
    // One object serves all the rows, so each round has to close it before the next create.
    zelbanik::console::output_file output;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto error = output.create(row.name, input);
        EXPECT_EQ(error.problem, row.same ? file_problem::same_as_input : file_problem::none);
        // This runs after a refused create as well, so closing an output that was not created must
        // report no error.
        EXPECT_FALSE(output.close());
    }
}

TEST_P(WindowsIdentity, TheInputIsRecognisedUnderEveryNameAndNoOtherFileIsRefused)
{
    zelbanik::console::input_file input;
    ASSERT_FALSE(input.open("a.txt"));
    // A.TXT is the same file because Windows ignores case in names by default. The last three rows
    // guard against the opposite mistake, where missing numbers make two different files look
    // alike.
    expect_outputs(input, {{"a.txt", true},
                           {"A.TXT", true},
                           {"./a.txt", true},
                           {"dir/../A.txt", true},
                           {"dir\\..\\a.txt", true},
                           {"b.txt", false},
                           {"new.hex", false},
                           {"NUL", false}});
    input.close();
    // A hard link has a final path of its own.
    ASSERT_TRUE(::CreateHardLinkW(L"link.txt", L"a.txt", nullptr));
    // The input is opened afresh after the link is made, and link.txt comes first so that the link
    // is tried before the file's own name.
    ASSERT_FALSE(input.open("a.txt"));
    expect_outputs(input, {{"link.txt", true}, {"a.txt", true}, {"b.txt", false}});
    input.close();
    // Every create aimed at the input was refused before anything was emptied, so its two bytes
    // are still there.
    EXPECT_EQ(read("a.txt"), "Hi");
    EXPECT_EQ(read("b.txt"), "");  // a file of its own: emptied to be written
}

// The source without any identity is left out, since opens fail under it; the next test covers
// that. The labels become part of the test names, so they must differ and hold nothing but
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Sources, WindowsIdentity,
                         testing::Values(source_row{"system", &windows::system_identity_source()},
                                         source_row{"zero_ids", &zero_ids},
                                         source_row{"zero_ids_and_indexes", &zero_ids_and_indexes}),
                         [](const auto& info) { return std::string(info.param.what); });

// With nothing to tell one file from another, a file is refused with a
// reason, never taken as another and emptied.
TEST_F(WindowsFiles, AFileWithoutAnyIdentityIsRefusedAndNeverEmptied)
{
    windows::use_identity_source(no_identity);
    system::opened_input input;
    const auto input_error = system::open_input("a.txt", input);
    system::opened_output output;
    const auto output_error = system::open_output("b.txt", output);
    windows::use_identity_source(windows::system_identity_source());
    // Closes a file only if it was opened against expectation, so that a failing test does not
    // also keep the folder from being deleted.
    if (!input_error) system::close_file(input.file);
    if (!output_error) system::close_file(output.file);
    EXPECT_EQ(input_error.problem, file_problem::invalid_operation);
    EXPECT_EQ(output_error.problem, file_problem::invalid_operation);
    EXPECT_EQ(read("a.txt"), "Hi");
    EXPECT_EQ(read("b.txt"), "Bye");
}

struct error_row {
    DWORD code;
    file_problem expected;
};

TEST(WindowsErrors, Win32ErrorsTakeTheProgramsOwnWords)
{
    // Several codes may share one problem: a sharing violation, a locked region and a mapped file
    // all mean that another program has the file open. The last two codes are given as numbers,
    // with their names beside them.
    const error_row rows[] = {
        {ERROR_FILE_NOT_FOUND, file_problem::not_found},
        {ERROR_PATH_NOT_FOUND, file_problem::not_found},
        {ERROR_ACCESS_DENIED, file_problem::no_permission},
        {ERROR_WRITE_PROTECT, file_problem::read_only},
        {ERROR_NOT_READY, file_problem::input_output},
        {ERROR_SHARING_VIOLATION, file_problem::open_in_other_program},
        {ERROR_LOCK_VIOLATION, file_problem::open_in_other_program},
        {ERROR_DISK_FULL, file_problem::disk_full},
        {ERROR_HANDLE_DISK_FULL, file_problem::disk_full},
        {ERROR_INVALID_NAME, file_problem::invalid_name},
        {ERROR_BAD_PATHNAME, file_problem::invalid_name},
        {ERROR_FILENAME_EXCED_RANGE, file_problem::name_too_long},
        {ERROR_DIRECTORY, file_problem::not_a_folder},
        {ERROR_IO_DEVICE, file_problem::input_output},
        {ERROR_USER_MAPPED_FILE, file_problem::open_in_other_program},
        {ERROR_CRC, file_problem::input_output},
        {ERROR_DEV_NOT_EXIST, file_problem::no_device},
        {ERROR_NETNAME_DELETED, file_problem::stale_handle},
        {ERROR_BROKEN_PIPE, file_problem::broken_pipe},
        {ERROR_TOO_MANY_OPEN_FILES, file_problem::too_many_open},
        {225, file_problem::virus_found},  // ERROR_VIRUS_INFECTED
        {1295, file_problem::quota_exceeded},  // ERROR_DISK_QUOTA_EXCEEDED
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        const auto error = windows::error_from_win32(row.code);
        EXPECT_EQ(error.problem, row.expected);
        // The system's text is left empty whenever the problem has words of its own, so a message
        // cannot show both.
        EXPECT_TRUE(error.system_text.empty());
    }
    // A cause without words of its own is named by its number, never by
    // Windows' text in the system's language.
    for (const DWORD code : {DWORD{ERROR_INTERNAL_ERROR}, DWORD{4242}}) {
        SCOPED_TRACE(code);
        const auto error = windows::error_from_win32(code);
        EXPECT_EQ(error.problem, file_problem::system_error);
        // The number is passed on in decimal, so code 4242 becomes the text "4242", ready to be
        // named in a message.
        EXPECT_EQ(error.system_text, std::to_string(code));
    }
}

TEST(WindowsUnicode, TextsGoThroughUtf16AndBackUnchanged)
{
    using zelbanik::console::windows::utf16_from_utf8;
    using zelbanik::console::windows::utf8_from_utf16;
    // The texts cover one to four bytes a letter; the emoji needs two UTF-16 units. The length 5
    // keeps the zero byte and what follows it.
    const std::string texts[] = {
        "", "a.txt", "\xC4\x8D\xC5\xA1\xC5\xBE \xC4\x8C\xC5\xA0\xC5\xBD",  // čšž ČŠŽ
        "\xE2\x82\xAC \xF0\x9F\x98\x80",                                    // € and an emoji
        std::string("a\0b\r\n", 5),
    };
    for (const auto& text : texts) {
        SCOPED_TRACE(testing::PrintToString(text));
        EXPECT_EQ(utf8_from_utf16(utf16_from_utf8(text)), text);
    }
    // Pins down one direction, since a round trip would also succeed if both functions made
    // matching mistakes. The bytes C5 A1 carry the bits 5 and 0x21, and 5 * 64 + 0x21 is 0x161.
    EXPECT_EQ(utf16_from_utf8("\xC5\xA1"), L"\x0161");
    // D83D is the first half of a pair and means nothing alone, so it becomes the replacement
    // character U+FFFD, which is EF BF BD in UTF-8. Such text does not come back unchanged.
    EXPECT_EQ(utf8_from_utf16(L"\xD83D"), "\xEF\xBF\xBD");  // half a pair
}

}  // namespace
