// The key wait on Windows: one key-down record from the console's input
// buffer (CONIN$), read with ReadConsoleInputW.
//
// Reading input records takes no console mode: they are never echoed and
// never gathered into lines, so the key wait changes no mode that would
// need restoring. Ctrl+C and Ctrl+Break keep their meaning (processed
// input stays on): they reach the console control handler, which restores
// the output's mode before the program ends.

#include "console/system.hpp"
#include "console/windows/console.hpp"

#include <vector>

namespace zelbanik::console::system {

namespace {

// Keys that are only ever held with another key, or that switch a lock.
bool is_modifier(WORD virtual_key)
{
    switch (virtual_key) {
    case VK_SHIFT:
    case VK_CONTROL:
    case VK_MENU:
    case VK_LSHIFT:
    case VK_RSHIFT:
    case VK_LCONTROL:
    case VK_RCONTROL:
    case VK_LMENU:
    case VK_RMENU:
    case VK_LWIN:
    case VK_RWIN:
    case VK_CAPITAL:
    case VK_NUMLOCK:
    case VK_SCROLL: return true;
    default: return false;
    }
}

bool is_key_press(const INPUT_RECORD& record)
{
    return record.EventType == KEY_EVENT && record.Event.KeyEvent.bKeyDown &&
           !is_modifier(record.Event.KeyEvent.wVirtualKeyCode);
}

bool is_enter(const INPUT_RECORD& record)
{
    return is_key_press(record) && (record.Event.KeyEvent.wVirtualKeyCode == VK_RETURN ||
                                    record.Event.KeyEvent.uChar.UnicodeChar == L'\r');
}

// Whether the console's input buffer holds the Enter of a line typed ahead.
bool holds_whole_line(HANDLE keyboard)
{
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(keyboard, &count) || count == 0) return false;
    std::vector<INPUT_RECORD> records(count);
    DWORD peeked = 0;
    if (!::PeekConsoleInputW(keyboard, records.data(), count, &peeked)) return false;
    for (DWORD i = 0; i < peeked; ++i)
        if (is_enter(records[i])) return true;
    return false;
}

// Every whole line typed ahead goes to the answers, read in line mode as
// the answers are, so that the wait takes only a key pressed after it began.
void keep_lines_typed_ahead(HANDLE keyboard, const std::function<void(std::string_view)>& keep)
{
    const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
    std::string line;
    while (holds_whole_line(keyboard) && windows::read_console_text(in, 64 * 1024, line)) keep(line);
}

// Takes out every record the input buffer holds now, without waiting.
std::vector<INPUT_RECORD> take_queued_records(HANDLE keyboard)
{
    std::vector<INPUT_RECORD> records;
    DWORD count = 0;
    if (!::GetNumberOfConsoleInputEvents(keyboard, &count) || count == 0) return records;
    records.resize(count);
    DWORD taken = 0;
    if (!::ReadConsoleInputW(keyboard, records.data(), count, &taken)) taken = 0;
    records.resize(taken);
    return records;
}

// Puts records taken before the wait back at the front of the input
// buffer: the console only adds at its end, so what came after the key is
// taken out and put back behind them.
void put_back_records(HANDLE keyboard, std::vector<INPUT_RECORD> records)
{
    if (records.empty()) return;
    const std::vector<INPUT_RECORD> later = take_queued_records(keyboard);
    records.insert(records.end(), later.begin(), later.end());
    DWORD written = 0;
    ::WriteConsoleInputW(keyboard, records.data(), static_cast<DWORD>(records.size()), &written);
}

// Reads records until a key is pressed: key releases, bare modifiers,
// mouse, focus and size records are passed over. A letter outside the
// basic plane comes as two records, both taken.
void read_one_key(HANDLE keyboard)
{
    bool second_half_due = false;
    for (;;) {
        INPUT_RECORD record{};
        DWORD n = 0;
        if (!::ReadConsoleInputW(keyboard, &record, 1, &n)) return;
        if (n != 1 || !is_key_press(record)) continue;
        if (second_half_due || !IS_HIGH_SURROGATE(record.Event.KeyEvent.uChar.UnicodeChar)) return;
        second_half_due = true;
    }
}

}  // namespace

void wait_for_key(const std::function<void(std::string_view)>& keep_typed_ahead)
{
    const HANDLE keyboard = ::CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                          nullptr, OPEN_EXISTING, 0, nullptr);
    if (keyboard == INVALID_HANDLE_VALUE) return;  // no console, nothing to wait on
    if (windows::is_console(keyboard)) {
        // Where the answers come from the console, what was typed before
        // the request is theirs: whole lines are handed over, and the keys
        // of an unfinished line, the start of the next answer, stay queued
        // for the answers' next read in line mode. The key is one pressed
        // after them.
        std::vector<INPUT_RECORD> typed_ahead;
        if (windows::is_console(::GetStdHandle(STD_INPUT_HANDLE))) {
            keep_lines_typed_ahead(keyboard, keep_typed_ahead);
            typed_ahead = take_queued_records(keyboard);
        }
        read_one_key(keyboard);
        put_back_records(keyboard, std::move(typed_ahead));
    }
    ::CloseHandle(keyboard);
}

}  // namespace zelbanik::console::system
