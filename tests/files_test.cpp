// Output files written through buffers that a writer thread takes in turn:
// the bytes arrive in order, and a failed write is told, naming its cause.

#include "console/files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zelbanik::console::file_identity;
using zelbanik::console::file_problem;
using zelbanik::console::file_stamp;
using zelbanik::console::input_file;
using zelbanik::console::output_file;

// Commits `total` bytes in steps of `step`, each byte telling its place.
std::string write_through(output_file& out, std::size_t total, std::size_t step, bool& error_seen)
{
    std::string expected;
    error_seen = false;
    for (std::size_t at = 0; at < total;) {
        const std::size_t n = std::min(step, total - at);
        char* cursor = out.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            const char c = static_cast<char>((at + i) * 7 % 251);
            cursor[i] = c;
            expected.push_back(c);
        }
        out.commit(cursor + n);
        at += n;
        if (out.error()) {
            error_seen = true;
            break;
        }
    }
    return expected;
}

// The same number on another volume is the same file when the length and
// the last change agree too, as a layered file system shows a lower file.
TEST(FileIdentity, AliasesOnAnotherVolumeCountAsTheSameFile)
{
    const file_stamp stamp{7, 1'700'000'000'123'456'789};
    const file_identity input(1, 0, 42, stamp);
    const struct {
        const char* what;
        file_identity output;
        bool same;
    } rows[] = {
        {"same volume and number", {1, 0, 42, file_stamp{0, 0}}, true},
        {"same volume, no stamp", {1, 0, 42}, true},
        {"other volume, same stamp", {2, 0, 42, stamp}, true},
        {"other volume, other length", {2, 0, 42, file_stamp{8, stamp.modified}}, false},
        {"other volume, other change", {2, 0, 42, file_stamp{7, stamp.modified + 1}}, false},
        {"other volume, no stamp", {2, 0, 42}, false},
        {"other number, same stamp", {1, 0, 43, stamp}, false},
        {"other high part", {1, 1, 42, stamp}, false},
        {"unknown", {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(row.output == input, row.same);
        EXPECT_EQ(input == row.output, row.same);
    }
    EXPECT_FALSE(file_identity{} == file_identity{});
}

TEST(OutputFile, BytesArriveInOrderAcrossBuffers)
{
    struct row {
        std::size_t total;
        std::size_t step;
    };
    const std::vector<row> rows = {
        {0, 1},
        {1, 1},
        {output_file::buffer_size, 64 * 1024},
        {output_file::buffer_size + 1, 512 * 1024 + 16},
        {output_file::buffer_size * output_file::buffer_count * 2 + 12345, 64 * 1024 + 3},
        {output_file::buffer_size * 5, output_file::buffer_size},
    };
    const std::string name = testing::TempDir() + "files_test_" + std::to_string(::getpid());
    for (const auto& r : rows) {
        SCOPED_TRACE("total " + std::to_string(r.total) + ", steps of " + std::to_string(r.step));
        const input_file none;
        output_file out;
        ASSERT_FALSE(out.create(name, none));
        bool error_seen = false;
        const std::string expected = write_through(out, r.total, r.step, error_seen);
        EXPECT_FALSE(error_seen);
        EXPECT_FALSE(out.close());
        std::ifstream in(name, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        const std::string got = all.str();
        ASSERT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected);
    }
    std::remove(name.c_str());
}

TEST(OutputFile, AFullDiskIsToldBeforeCloseAndAtClose)
{
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full here";
    struct row {
        std::size_t total;
        bool told_before_close;
    };
    // Little enough to stay in one buffer: only the close can tell. Much
    // more: the writes in hand end, and the next reserve tells.
    const std::vector<row> rows = {
        {1000, false},
        {output_file::buffer_size * (output_file::buffer_count + 2), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("total " + std::to_string(r.total));
        const input_file none;
        output_file out;
        ASSERT_FALSE(out.create("/dev/full", none));
        bool error_seen = false;
        write_through(out, r.total, 64 * 1024, error_seen);
        EXPECT_EQ(error_seen, r.told_before_close);
        if (error_seen) {
            EXPECT_EQ(out.error().problem, file_problem::disk_full);
        }
        EXPECT_EQ(out.close().problem, file_problem::disk_full);
    }
}

}  // namespace
