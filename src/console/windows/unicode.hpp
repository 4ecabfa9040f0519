#pragma once

#include <string>
#include <string_view>

namespace zelbanik::console::windows {

// The program's texts and names are UTF-8; Windows takes and gives UTF-16.
// A byte that is no UTF-8, and half of a surrogate pair, become U+FFFD.
std::wstring utf16_from_utf8(std::string_view text);
// The same into `wide`, whose room is kept from call to call.
void utf16_from_utf8(std::string_view text, std::wstring& wide);
std::string utf8_from_utf16(std::wstring_view text);

}  // namespace zelbanik::console::windows
