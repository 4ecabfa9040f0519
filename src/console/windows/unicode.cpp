#include "console/windows/unicode.hpp"

#include <algorithm>
#include <windows.h>

namespace zelbanik::console::windows {

// The texts converted here are screens, answers and file names: far below
// the int sizes the calls take.

std::wstring utf16_from_utf8(std::string_view text)
{
    std::wstring wide;
    utf16_from_utf8(text, wide);
    return wide;
}

void utf16_from_utf8(std::string_view text, std::wstring& wide)
{
    wide.clear();
    if (text.empty()) return;
    const int in = static_cast<int>(text.size());
    // UTF-8 never takes fewer units than UTF-16.
    wide.resize(text.size());
    const int out = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), in, wide.data(), static_cast<int>(wide.size()));
    wide.resize(static_cast<std::size_t>(std::max(out, 0)));
}

std::string utf8_from_utf16(std::wstring_view text)
{
    if (text.empty()) return {};
    const int in = static_cast<int>(text.size());
    std::string narrow(
        static_cast<std::size_t>(::WideCharToMultiByte(CP_UTF8, 0, text.data(), in, nullptr, 0, nullptr, nullptr)),
        '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), in, narrow.data(), static_cast<int>(narrow.size()), nullptr,
                          nullptr);
    return narrow;
}

}  // namespace zelbanik::console::windows
