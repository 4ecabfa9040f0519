// The console's output when it is not a terminal: buffered, with runs of
// one line written in pieces, yet byte for byte what plain writes give.

#include "console/screen.hpp"
#include "shell/progress_line.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using zelbanik::console::screen;

// Standard output sent to a file for the life of the fixture.
class ScreenToFile : public testing::Test {
protected:
    void SetUp() override
    {
        std::fflush(stdout);
        saved_ = ::dup(STDOUT_FILENO);
        // A name of its own, so that overlapping runs never share the file.
        // (Not mkstemp: a file from mingw-w64's cannot be opened again
        // while it is open, so the Windows build could not read it back.)
        path_ = testing::TempDir() + "screen_test_" + std::to_string(::getpid());
        const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(fd, 0);
        ::dup2(fd, STDOUT_FILENO);
        ::close(fd);
    }
    void TearDown() override
    {
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        ::unlink(path_.c_str());
    }
    std::string written() const
    {
        std::ifstream in(path_, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }

private:
    int saved_ = -1;
    std::string path_;
};

struct step {
    std::string text;     // written once, or repeated
    std::uint64_t times;  // 0: a plain write
};

TEST_F(ScreenToFile, RunsOfLinesComeOutExactlyAsRepeatedWrites)
{
    const std::string a = "Končano: 12.34%\r";
    const std::string b = "Končano: 12.35%\r";
    const std::string c = "Končano: 100.00%\r";
    const std::vector<std::vector<step>> cases = {
        {{"x", 0}, {a, 1}, {b, 2}, {"y", 0}},
        {{a, 240}, {b, 241}, {a, 1000}, {"\n", 0}},
        // Many long runs: more than the chunks kept for them.
        [&] {
            std::vector<step> many;
            for (int i = 0; i < 150; ++i) many.push_back({i % 2 ? a : b, 500 + static_cast<std::uint64_t>(i)});
            return many;
        }(),
        // One run longer than a single writev takes.
        {{"head", 0}, {c, 1024 * 300 + 7}, {"tail", 0}},
        {{a, 3}, {c, 5000}, {a, 0}, {b, 70000}},
        // Lines shorter than 16 bytes and longer than 32, between others.
        {{"ab\r", 1000}, {a, 17}, {std::string(40, 'z') + "\r", 300}, {"k", 0}, {"q\r", 5}, {b, 16}, {c, 65}},
    };
    for (std::size_t n = 0; n < cases.size(); ++n) {
        SCOPED_TRACE("case " + std::to_string(n));
        std::string expected;
        {
            screen out;
            ASSERT_FALSE(out.is_terminal());
            ::ftruncate(STDOUT_FILENO, 0);
            ::lseek(STDOUT_FILENO, 0, SEEK_SET);
            for (const auto& s : cases[n]) {
                if (s.times == 0) {
                    out.write(s.text);
                    expected += s.text;
                } else {
                    out.repeat(s.text, s.times);
                    for (std::uint64_t i = 0; i < s.times; ++i) expected += s.text;
                }
            }
        }
        const std::string got = written();
        ASSERT_EQ(got.size(), expected.size());
        const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_EQ(g, got.end()) << "first difference at byte " << (g - got.begin());
    }
}

// The progress line brought up block by block writes, off a terminal, one
// line per byte read, each as printf makes it of the share read.
TEST_F(ScreenToFile, ProgressByBlocksIsOneLinePerByte)
{
    struct row {
        std::uint64_t length;
        std::uint64_t block;
    };
    const std::vector<row> rows = {
        {1, 1},         {7, 3},     {9999, 4096},  {10000, 10000}, {10001, 1},
        {19999, 4096},  {20000, 65536}, {20001, 3},
        {65536 + 3, 65536}, {300007, 65536}, {1 << 20, 65536}, {(1 << 20) + 1, 7777},
        {(2 << 20) + 17, 65536}, {3 << 20, 65536},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("length " + std::to_string(r.length) + ", blocks of " + std::to_string(r.block));
        {
            screen out;
            ::ftruncate(STDOUT_FILENO, 0);
            ::lseek(STDOUT_FILENO, 0, SEEK_SET);
            zelbanik::shell::progress_line progress(out);
            progress.start();
            for (std::uint64_t n = 0; n < r.length;) {
                n = std::min(r.length, n + r.block);
                progress.update_to(n, r.length);
            }
            progress.finish(r.length);
        }
        std::string expected;
        char figure[32];
        for (std::uint64_t n = 1; n <= r.length; ++n) {
            const float share = zelbanik::shell::progress_percentage(n, r.length);
            std::snprintf(figure, sizeof figure, "%1.2f", static_cast<double>(share));
            expected.append("Končano: ").append(figure).append("%\r");
        }
        const std::string got = written();
        ASSERT_EQ(got.size(), expected.size());
        const auto [g, e] = std::mismatch(got.begin(), got.end(), expected.begin());
        EXPECT_EQ(g, got.end()) << "first difference at byte " << (g - got.begin());
    }
}

}  // namespace
