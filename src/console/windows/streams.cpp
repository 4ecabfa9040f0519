// Standard input, output and error on Windows. On a console, text goes in
// and out as UTF-16 (WriteConsoleW, ReadConsoleW), so that č, š and ž show
// and can be typed whatever the console's code page; anywhere else the
// bytes are exactly the UTF-8 the Linux program writes (WriteFile, never
// the C runtime's text mode).

#include "console/system.hpp"
#include "console/windows/console.hpp"
#include "console/windows/errors.hpp"
#include "console/windows/unicode.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>
#include <optional>

namespace zelbanik::console::system {

namespace {

using windows::is_console;

constexpr std::wstring_view clear_and_home = L"\x1b[H\x1b[2J";
constexpr std::size_t staging_size = 1024 * 1024;
constexpr DWORD largest_write = 1U << 30;

HANDLE output() { return ::GetStdHandle(STD_OUTPUT_HANDLE); }

// The output's console mode while a write with VT processing runs, for the
// console control handler to put back should the program end during it.
std::atomic<bool> virtual_terminal_on{false};
DWORD saved_output_mode = 0;
bool virtual_terminal_works = false;

// Turns VT processing on for the life of the guard, when the console has it
// (Windows 10 and later), so that ESC [ H ESC [ 2 J clears the screen.
class virtual_terminal {
public:
    virtual_terminal()
    {
        if (!virtual_terminal_works || !::GetConsoleMode(output(), &saved_output_mode)) return;
        if (saved_output_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) {
            active_ = true;
            return;
        }
        virtual_terminal_on = true;
        if (::SetConsoleMode(output(), saved_output_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) active_ = true;
        else virtual_terminal_on = false;
    }
    ~virtual_terminal() { windows::restore_console_modes(); }
    virtual_terminal(const virtual_terminal&) = delete;
    virtual_terminal& operator=(const virtual_terminal&) = delete;

    bool active() const { return active_; }

private:
    bool active_ = false;
};

using clock = std::chrono::steady_clock;

// When a write must give up: never, or at a time.
struct write_limit {
    std::optional<clock::time_point> deadline;
    bool passed() const { return deadline && clock::now() >= *deadline; }
};

// A write given up for a request to stop, or at its limit, is cancelled;
// ERROR_OPERATION_ABORTED without either is an error of its own.
file_error failure_of_write(const write_limit& limit)
{
    const DWORD code = ::GetLastError();
    if (code == ERROR_OPERATION_ABORTED && (interruption_requested() || limit.passed()))
        return {file_problem::given_up, {}};
    return windows::error_from_win32(code);
}

bool must_give_up(const write_limit& limit) { return windows::stop_requested_while_watched() || limit.passed(); }

// Older consoles take at most about 32,000 characters in one call (the
// buffer of one call is limited): longer text goes in parts, never
// between the halves of a surrogate pair.
constexpr std::size_t console_call_most = 32000;

file_error write_console(HANDLE console, std::wstring_view text, const write_limit& limit = {})
{
    while (!text.empty()) {
        if (must_give_up(limit)) return {file_problem::given_up, {}};
        std::size_t size = std::min(text.size(), console_call_most);
        if (size < text.size() && IS_HIGH_SURROGATE(text[size - 1])) --size;
        DWORD written = 0;
        if (!::WriteConsoleW(console, text.data(), static_cast<DWORD>(size), &written, nullptr))
            return failure_of_write(limit);
        if (written == 0) return windows::error_from_win32(ERROR_WRITE_FAULT);
        text.remove_prefix(written);
    }
    return {};
}

// WriteFile in as many calls as it takes, as windows::write_all.
file_error write_bytes(HANDLE handle, std::string_view data, const write_limit& limit)
{
    while (!data.empty()) {
        if (must_give_up(limit)) return {file_problem::given_up, {}};
        DWORD n = 0;
        const auto size = static_cast<DWORD>(std::min<std::size_t>(data.size(), largest_write));
        const windows::blocking_write may_block(handle);
        if (!::WriteFile(handle, data.data(), size, &n, nullptr)) return failure_of_write(limit);
        if (n == 0) return windows::error_from_win32(ERROR_WRITE_FAULT);
        data.remove_prefix(n);
    }
    return {};
}

// The pieces of one write gathered as UTF-8, and their UTF-16 for the
// console: kept from call to call, as a write is at most a store of text.
std::string& gathered()
{
    static std::string text;
    return text;
}
std::wstring& gathered_wide()
{
    static std::wstring text;
    return text;
}

file_error write_pieces(std::span<const output_piece> pieces, const write_limit& limit)
{
    const HANDLE out = output();
    std::string& staging = gathered();
    staging.clear();
    if (is_console(out)) {
        for (const auto piece : pieces) staging.append(piece.data, piece.size);
        windows::utf16_from_utf8(staging, gathered_wide());
        return write_console(out, gathered_wide(), limit);
    }
    // Small pieces are gathered, so that a run of progress lines costs a
    // few calls.
    for (const auto [data, size] : pieces) {
        const std::string_view piece(data, size);
        if (staging.size() + piece.size() > staging_size) {
            if (auto error = write_bytes(out, staging, limit)) return error;
            staging.clear();
        }
        if (piece.size() >= staging_size) {
            if (auto error = write_bytes(out, piece, limit)) return error;
        } else {
            staging.append(piece);
        }
    }
    return write_bytes(out, staging, limit);
}

// For its life, a timer breaks off the main thread's blocked write once
// `most` has passed, and again every tick after, so that a pipe nobody
// reads cannot hold it.
class write_timer {
public:
    explicit write_timer(std::chrono::milliseconds most)
    {
        const auto due = static_cast<DWORD>(most.count());
        if (!::CreateTimerQueueTimer(&timer_, nullptr, on_tick, nullptr, due, tick_ms, WT_EXECUTEDEFAULT))
            timer_ = nullptr;
    }
    ~write_timer()
    {
        // Waits for a tick under way, so that none comes after.
        if (timer_ != nullptr) ::DeleteTimerQueueTimer(nullptr, timer_, INVALID_HANDLE_VALUE);
    }
    write_timer(const write_timer&) = delete;
    write_timer& operator=(const write_timer&) = delete;

private:
    static constexpr DWORD tick_ms = 50;
    static void CALLBACK on_tick(void*, BOOLEAN) { windows::cancel_main_thread_io(); }
    HANDLE timer_ = nullptr;
};

// Clears the console's whole buffer and homes the cursor with the console
// API, for consoles without VT processing.
void clear_by_console_api(HANDLE console)
{
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (!::GetConsoleScreenBufferInfo(console, &info)) return;
    const COORD home{0, 0};
    const DWORD cells = static_cast<DWORD>(info.dwSize.X) * static_cast<DWORD>(info.dwSize.Y);
    DWORD done = 0;
    ::FillConsoleOutputCharacterW(console, L' ', cells, home, &done);
    ::FillConsoleOutputAttribute(console, info.wAttributes, cells, home, &done);
    ::SetConsoleCursorPosition(console, home);
}

}  // namespace

void prepare_console()
{
    // Nothing goes through the C runtime's streams, but should anything
    // ever do, it must not turn "\n" into "\r\n" or stop at Ctrl+Z.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    DWORD mode = 0;
    if (::GetConsoleMode(output(), &mode)) {
        // Whether VT processing can be turned on, tried once and put back.
        virtual_terminal_works = (mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0;
        if (!virtual_terminal_works && ::SetConsoleMode(output(), mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING)) {
            virtual_terminal_works = true;
            ::SetConsoleMode(output(), mode);
        }
    }
    std::atexit(windows::restore_console_modes);
    windows::handle_console_control_events();
}

bool output_is_terminal() { return is_console(output()); }

std::size_t output_pieces_per_call() { return 1024; }

file_error write_output(std::span<const output_piece> pieces) { return write_pieces(pieces, {}); }

file_error write_output_within(std::span<const output_piece> pieces, std::chrono::milliseconds most)
{
    const write_timer timer(most);
    return write_pieces(pieces, {clock::now() + most});
}

file_error write_new_screen(std::string_view text)
{
    const HANDLE out = output();
    if (!is_console(out)) return windows::write_all(out, text);
    const std::wstring wide = windows::utf16_from_utf8(text);
    const virtual_terminal vt;
    if (vt.active()) {
        std::wstring whole(clear_and_home);
        whole.append(wide);
        return write_console(out, whole);
    }
    clear_by_console_api(out);
    return write_console(out, wide);
}

void write_error_output(std::string_view text)
{
    const HANDLE error = ::GetStdHandle(STD_ERROR_HANDLE);
    if (is_console(error)) write_console(error, windows::utf16_from_utf8(text));
    else windows::write_all(error, text);
}

// The longest path Windows takes, in UTF-16 units, whatever its form.
name_limit longest_name() { return {32767, name_unit::utf16_unit}; }

std::size_t read_input(std::span<char> buffer)
{
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    if (in == nullptr || in == INVALID_HANDLE_VALUE) return 0;
    if (is_console(in)) {
        static std::string left_over;
        if (left_over.empty() && !windows::read_console_text(in, buffer.size(), left_over)) return 0;
        const std::size_t n = std::min(buffer.size(), left_over.size());
        std::copy_n(left_over.data(), n, buffer.data());
        left_over.erase(0, n);
        return n;
    }
    DWORD n = 0;
    const auto size = static_cast<DWORD>(std::min<std::size_t>(buffer.size(), largest_write));
    // A pipe whose writer has gone (ERROR_BROKEN_PIPE) is the end of input,
    // as is every other failure.
    if (!::ReadFile(in, buffer.data(), size, &n, nullptr)) return 0;
    return n;
}

}  // namespace zelbanik::console::system

namespace zelbanik::console::windows {

bool is_console(HANDLE handle)
{
    DWORD mode = 0;
    return handle != nullptr && handle != INVALID_HANDLE_VALUE && ::GetConsoleMode(handle, &mode);
}

void restore_console_modes()
{
    using namespace system;
    if (virtual_terminal_on.exchange(false)) ::SetConsoleMode(output(), saved_output_mode);
}

bool read_console_text(HANDLE console, std::size_t most, std::string& text)
{
    // Half of a surrogate pair at the end of one read waits for the rest.
    static wchar_t high_surrogate = 0;
    std::wstring wide(std::max<std::size_t>(2, most / 3), L'\0');
    for (int empty_reads = 0; empty_reads < 100; ++empty_reads) {
        std::size_t start = 0;
        if (high_surrogate != 0) wide[start++] = high_surrogate;
        high_surrogate = 0;
        DWORD n = 0;
        if (!::ReadConsoleW(console, wide.data() + start, static_cast<DWORD>(wide.size() - start), &n, nullptr)) {
            // Ctrl+C or Ctrl+Break: the control handler ends the program.
            if (::GetLastError() == ERROR_OPERATION_ABORTED) continue;
            return false;
        }
        std::size_t length = start + n;
        if (n == 0) continue;
        // Ctrl+Z at the start of a line ends the input, as Ctrl+D does on
        // Linux.
        if (wide[0] == L'\x1a') return false;
        if (IS_HIGH_SURROGATE(wide[length - 1])) high_surrogate = wide[--length];
        if (length == 0) continue;
        text = utf8_from_utf16({wide.data(), length});
        return true;
    }
    return false;
}

}  // namespace zelbanik::console::windows
