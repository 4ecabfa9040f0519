#pragma once

// What the program writes on its screens, spelled out here on their own so
// that the end-to-end tests catch any change to the texts themselves.

#include <string>

namespace zelbanik::testing::screen_texts {

inline const std::string clear = "\x1b[H\x1b[2J";
inline const std::string menu =
    "ZELBANIK v1.0\nPretvornik datotek v dvojiški, šestnajstiški in osmiški zapis"
    "\n\n1 - Zelbanik ASCII datoteko v dvojiško datoteko"
    "\n2 - Zelbanik dvojiško datoteko v ASCII datoteko"
    "\n3 - Zelbanik ASCII datoteko v šestnajstiško datoteko"
    "\n4 - Zelbanik šestnajstiško datoteko v ASCII datoteko"
    "\n5 - Zelbanik ASCII datoteko v osmiško datoteko"
    "\n6 - Zelbanik osmiško datoteko v ASCII datoteko"
    "\n7 - Izhod\n\nIzberi: ";
inline const std::string wrong_choice = "\nNapačna izbira. Poskusite znova.";
inline const std::string press_key = "\n\n\t\tPritisnite katerokoli tipko za nadaljevanje.\n";
inline const std::string ask_input = "\nVpišite ime datoteke, ki jo želite pretvoriti (*.*): ";
inline const std::string ask_hex = "Vpišite ime pretvorjene datoteke (*.hex): ";
inline const std::string ask_oct = "Vpišite ime pretvorjene datoteke (*.oct): ";

inline std::string conversion_top(const std::string& heading)
{
    return heading + "\n\nZa izhod v menu vpišite \"0\"\n\nKoliko datotek boste pretvorili? ";
}
inline const std::string hex_top = conversion_top("ZELBANIK ASCII DATOTEKO V ŠESTNAJSTIŠKO DATOTEKO");
inline const std::string oct_top = conversion_top("ZELBANIK ASCII DATOTEKO V OSMIŠKO DATOTEKO");

// What the program says when a stop cuts a conversion of `input` into
// `output` short.
inline std::string interrupted_message(const std::string& input, const std::string& output)
{
    return "Napaka: pretvorba datoteke »" + input + "« je prekinjena. Izhodna datoteka »" + output +
           "« je nepopolna: vsebuje le, kar je bilo pretvorjeno do tedaj.";
}

inline std::string file_number(int k) { return "\nDatoteka št.: " + std::to_string(k); }

// File `k` of a hexadecimal batch whose input holds "Hi": from its number
// to the key request, with one progress line a byte.
inline std::string hi_to_hex(int k)
{
    return file_number(k) + ask_input + ask_hex + "\nKončano: 50.00%\rKončano: 100.00%\r" + press_key;
}

}  // namespace zelbanik::testing::screen_texts
