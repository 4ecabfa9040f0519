#include "console/windows/unicode.hpp"

#include <windows.h>

namespace zelbanik::console::windows {

// The texts converted here are screens, answers and file names: far below
// the int sizes the calls take.

std::wstring utf16_from_utf8(std::string_view text)
{
    if (text.empty()) return {};
    const int in = static_cast<int>(text.size());
    std::wstring wide(static_cast<std::size_t>(::MultiByteToWideChar(CP_UTF8, 0, text.data(), in, nullptr, 0)), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, text.data(), in, wide.data(), static_cast<int>(wide.size()));
    return wide;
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
