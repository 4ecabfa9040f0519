/*
 * Holds the Slovenian wording of the dialogue as compile-time views of string literals, which stay
 * valid for the whole run and have no state to set up. Some texts are complete, while others are
 * patterns whose "%s" marks `fill` replaces strictly from left to right, so the order and number
 * of the marks is a contract with the code that supplies the values. Larger messages are assembled
 * from smaller pieces: a prefix, a pattern, and inside it a reason, a digit-system name or a shown
 * character. Line breaks belong to the texts themselves, so the pieces join correctly only in the
 * intended sequence. Sizes count UTF-8 bytes, not letters or screen columns.
 */
#pragma once

// Every text the user sees, in UTF-8 for Linux terminals.

#include <cstddef>
#include <string_view>

namespace zelbanik::shell::texts {

// Menu.
inline constexpr std::string_view banner_title = "ZELBANIK v1.0";
// The leading newline ends the title's line, since the title carries none.
inline constexpr std::string_view banner_line = "\nPretvornik datotek v dvojiški, šestnajstiški in osmiški zapis";
// The digits are plain text here: renumbering or reordering an entry changes what the user reads,
// not what a choice does.
inline constexpr std::string_view menu_entries =
    "\n\n1 - Zelbanik ASCII datoteko v dvojiško datoteko"
    "\n2 - Zelbanik dvojiško datoteko v ASCII datoteko"
    "\n3 - Zelbanik ASCII datoteko v šestnajstiško datoteko"
    "\n4 - Zelbanik šestnajstiško datoteko v ASCII datoteko"
    "\n5 - Zelbanik ASCII datoteko v osmiško datoteko"
    "\n6 - Zelbanik osmiško datoteko v ASCII datoteko"
    "\n7 - Izhod";
// The trailing space keeps the typed answer apart from the prompt; with no newline after it, the
// answer stands on the same line.
inline constexpr std::string_view menu_prompt = "\n\nIzberi: ";
inline constexpr std::string_view wrong_choice = "\nNapačna izbira. Poskusite znova.";

// Conversion screens.
inline constexpr std::string_view exit_notice = "\n\nZa izhod v menu vpišite \"0\"";
inline constexpr std::string_view count_prompt = "\n\nKoliko datotek boste pretvorili? ";
inline constexpr std::string_view file_number = "\nDatoteka št.: ";  // followed by the number
inline constexpr std::string_view files_open = "\n";
inline constexpr std::string_view press_any_key = "\n\n\t\tPritisnite katerokoli tipko za nadaljevanje.\n";
inline constexpr std::string_view exit_token = "0";

// The headings are stored in capitals instead of being derived from the menu entries: Š and š are
// two bytes each in UTF-8, so upper-casing byte by byte would not convert them.
inline constexpr std::string_view heading_to_binary = "ZELBANIK ASCII DATOTEKO V DVOJIŠKO DATOTEKO";
inline constexpr std::string_view heading_from_binary = "ZELBANIK DVOJIŠKO DATOTEKO V ASCII DATOTEKO";
inline constexpr std::string_view heading_to_hexadecimal = "ZELBANIK ASCII DATOTEKO V ŠESTNAJSTIŠKO DATOTEKO";
inline constexpr std::string_view heading_from_hexadecimal = "ZELBANIK ŠESTNAJSTIŠKO DATOTEKO V ASCII DATOTEKO";
inline constexpr std::string_view heading_to_octal = "ZELBANIK ASCII DATOTEKO V OSMIŠKO DATOTEKO";
inline constexpr std::string_view heading_from_octal = "ZELBANIK OSMIŠKO DATOTEKO V ASCII DATOTEKO";

// Starts with a newline, unlike the two groups of prompts below it that ask for the second name:
// by then the Enter that ended the first answer has already moved the cursor to a new line.
inline constexpr std::string_view prompt_file_to_convert = "\nVpišite ime datoteke, ki jo želite pretvoriti (*.*): ";
inline constexpr std::string_view prompt_original_name = "Vpišite prvotno ime datoteke (*.*): ";
inline constexpr std::string_view prompt_converted_bin = "Vpišite ime pretvorjene datoteke (*.bin): ";
inline constexpr std::string_view prompt_converted_hex = "Vpišite ime pretvorjene datoteke (*.hex): ";
inline constexpr std::string_view prompt_converted_oct = "Vpišite ime pretvorjene datoteke (*.oct): ";
// On a decode screen the converted file is asked for first, on a new line.
inline constexpr std::string_view prompt_read_bin = "\nVpišite ime pretvorjene datoteke (*.bin): ";
inline constexpr std::string_view prompt_read_hex = "\nVpišite ime pretvorjene datoteke (*.hex): ";
inline constexpr std::string_view prompt_read_oct = "\nVpišite ime pretvorjene datoteke (*.oct): ";

// Progress line: the prefix, then the figure, then this suffix.
inline constexpr std::string_view progress_prefix = "Končano: ";
// Copied as bytes, never used as a printf format, so a single percent sign is right. The carriage
// return takes the cursor back to the line's start, so the next figure overwrites this one.
inline constexpr std::string_view progress_suffix = "%\r";

// Messages. Each starts on a new line.
inline constexpr std::string_view error_prefix = "\nNapaka: ";
inline constexpr std::string_view warning_prefix = "\nOpozorilo: ";
// The second mark takes a reason. The full stop comes from the pattern, which is why the reasons
// below have none of their own.
inline constexpr std::string_view input_cannot_open = "vhodne datoteke »%s« ni mogoče odpreti: %s.";
inline constexpr std::string_view output_cannot_create = "izhodne datoteke »%s« ni mogoče ustvariti: %s.";
// Here the output name comes first and the input name second, the reverse of the other messages
// that name both files.
inline constexpr std::string_view output_same_as_input =
    "izhodna datoteka »%s« je ista datoteka kot vhodna »%s«; vhodna datoteka ostane nespremenjena.";
// The values are the input name, the reason and then the output name, so the reason stands between
// the two names.
inline constexpr std::string_view read_failed =
    "branje datoteke »%s« ni uspelo: %s. Izhodna datoteka »%s« je nepopolna.";
inline constexpr std::string_view write_failed =
    "pisanje v datoteko »%s« ni uspelo: %s. Izhodna datoteka je nepopolna.";
// Six values in order: input name, adjective for the text, character, position, adjective for the
// digit, output name. The character has no quotes here because `character_printable` brings its
// own. Adjacent literals join without a gap, so the space at the end of the first piece is needed.
inline constexpr std::string_view bad_character =
    "datoteka »%s« ni pravilen %s zapis: znak %s na mestu %s ni %s števka. Izhodna datoteka »%s« je nepopolna: "
    "vsebuje le bajte pred tem znakom.";
// Octal 377 is 3*64 + 7*8 + 7 = 255, the largest byte, while three octal digits reach 777, or 511.
// Two hexadecimal or eight binary digits cannot exceed 255, so only octal needs this message.
inline constexpr std::string_view group_too_large =
    "datoteka »%s« ni pravilen osmiški zapis: skupina »%s« na mestu %s je večja od 377 in ni bajt. "
    "Izhodna datoteka »%s« je nepopolna: vsebuje le bajte pred to skupino.";
// The second value is the number of digits left over and the third the size of a full group: two
// digits left in an octal text read "2 od 3 števk".
inline constexpr std::string_view incomplete_group =
    "datoteka »%s« se konča z nepopolno skupino (%s od %s števk); te števke niso pretvorjene.";
// The last mark takes a whole phrase with its unit, made first from one of the two limit patterns
// below: a limit of 255 bytes gives "imena do 255 bajtov."
inline constexpr std::string_view input_name_too_long =
    "ime vhodne datoteke »%s« je predolgo: sistem sprejme imena do %s.";
inline constexpr std::string_view output_name_too_long =
    "ime izhodne datoteke »%s« je predolgo: sistem sprejme imena do %s.";
// The longest name, as a system counts it.
inline constexpr std::string_view name_limit_in_bytes = "%s bajtov";
// The unit matters for names with Slovenian letters: š is one UTF-16 unit but two bytes in UTF-8.
inline constexpr std::string_view name_limit_in_utf16_units = "%s znakov";

// A character in a message: printable, or by its code in hexadecimal.
inline constexpr std::string_view character_printable = "»%s«";
// The pattern supplies the 0x, so the value must be the bare hexadecimal digits: byte 10 as "0A"
// reads "s kodo 0x0A".
inline constexpr std::string_view character_by_code = "s kodo 0x%s";

// Reasons why a file operation failed.
inline constexpr std::string_view reason_not_found = "datoteka ali mapa ne obstaja";
inline constexpr std::string_view reason_not_a_folder = "del poti ni mapa";
inline constexpr std::string_view reason_no_permission = "ni dovoljenja";
inline constexpr std::string_view reason_not_permitted = "dejanje ni dovoljeno";
inline constexpr std::string_view reason_read_only = "datotečni sistem je samo za branje";
inline constexpr std::string_view reason_is_directory = "to je mapa";
inline constexpr std::string_view reason_not_regular = "to ni navadna datoteka";
inline constexpr std::string_view reason_no_device = "naprava ne obstaja";
inline constexpr std::string_view reason_disk_full = "disk je poln";
inline constexpr std::string_view reason_quota_exceeded = "kvota diska je presežena";
inline constexpr std::string_view reason_too_many_links = "preveč ravni simbolnih povezav";
inline constexpr std::string_view reason_name_too_long = "ime je predolgo";
inline constexpr std::string_view reason_name_has_zero_byte =
    "ime vsebuje ničelni bajt, ki ga ime datoteke ne more imeti";
inline constexpr std::string_view reason_name_ends_in_slash =
    "ime s poševnico na koncu je lahko le ime mape, ne datoteke";
inline constexpr std::string_view reason_file_before_slash = "pred poševnico na koncu imena je datoteka, ne mapa";
inline constexpr std::string_view reason_input_output = "vhodno-izhodna napaka naprave";
inline constexpr std::string_view reason_too_large = "datoteka bi presegla največjo dovoljeno velikost";
inline constexpr std::string_view reason_value_overflow = "datoteka je prevelika za ta sistem";
// This is the limit of the one process; the next reason is the limit of the whole system, which
// closing files in this program may not cure.
inline constexpr std::string_view reason_too_many_open = "program ima odprtih preveč datotek";
inline constexpr std::string_view reason_system_too_many_open = "v sistemu je odprtih preveč datotek";
inline constexpr std::string_view reason_program_running = "datoteka je program, ki se izvaja";
inline constexpr std::string_view reason_busy = "naprava ali vir je zaseden";
inline constexpr std::string_view reason_invalid_operation = "datoteka tega dejanja ne podpira";
inline constexpr std::string_view reason_no_memory = "ni dovolj pomnilnika";
inline constexpr std::string_view reason_bad_address = "napačen naslov v pomnilniku";
inline constexpr std::string_view reason_would_block = "vir trenutno ni na voljo";
inline constexpr std::string_view reason_interrupted = "klic je bil prekinjen";
inline constexpr std::string_view reason_bad_handle = "neveljaven opisnik datoteke";
inline constexpr std::string_view reason_already_exists = "datoteka že obstaja";
inline constexpr std::string_view reason_not_supported = "dejanje ni podprto";
inline constexpr std::string_view reason_broken_pipe = "cev je na drugi strani zaprta";
inline constexpr std::string_view reason_stale_handle = "oddaljena datoteka ni več dosegljiva";
inline constexpr std::string_view reason_invalid_name =
    "ime ni veljavno (znaki < > : \" | ? * v imenih niso dovoljeni)";
inline constexpr std::string_view reason_open_in_other_program = "datoteko ima odprto drug program";
inline constexpr std::string_view reason_virus_found =
    "protivirusni program je v datoteki našel virus ali nezaželen program in jo zavrnil";
inline constexpr std::string_view reason_damaged_file_system = "datotečni sistem je poškodovan";
inline constexpr std::string_view reason_key_not_available = "šifrirana mapa je zaklenjena: ključ ni na voljo";
inline constexpr std::string_view reason_remote_input_output = "vhodno-izhodna napaka oddaljene naprave";
inline constexpr std::string_view reason_timed_out = "oddaljeni sistem se ni pravočasno odzval";
inline constexpr std::string_view reason_connection_lost = "povezava z datotečnim sistemom je prekinjena";
inline constexpr std::string_view reason_unreachable = "omrežje ali strežnik ni dosegljiv";
inline constexpr std::string_view reason_no_medium = "v enoti ni nosilca podatkov";
inline constexpr std::string_view reason_wrong_medium = "nosilec podatkov je napačne vrste";
inline constexpr std::string_view reason_lock_failed = "datoteke ni mogoče zakleniti";
inline constexpr std::string_view reason_no_resources = "sistemu je zmanjkalo virov";
inline constexpr std::string_view reason_cancelled = "dejanje je bilo preklicano";
inline constexpr std::string_view reason_given_up = "opuščeno ob zahtevi za prekinitev";
inline constexpr std::string_view reason_name_not_valid = "ime v tem datotečnem sistemu ni veljavno";
inline constexpr std::string_view reason_no_data = "podatki niso na voljo";
// A code with no reason of its own, by the system's name and number.
inline constexpr std::string_view reason_system_error = "sistemska napaka %s";
inline constexpr std::string_view reason_unknown = "neznana napaka";

// When the program must stop: on the screen, and on standard error when
// the console cannot be written.
inline constexpr std::string_view conversion_interrupted =
    "pretvorba datoteke »%s« je prekinjena. Izhodna datoteka »%s« je nepopolna: vsebuje le, kar je bilo "
    "pretvorjeno do tedaj.";
// Begins a line on standard error, so it has no leading newline, and the texts that follow it
// carry their own "Napaka: " or "Opozorilo: " instead of the prefixes above.
inline constexpr std::string_view program_prefix = "zelbanik: ";
inline constexpr std::string_view console_cannot_write = "Napaka: na konzolo ni mogoče pisati: %s.";
// The last resort, when the program cannot go on at all.
inline constexpr std::string_view out_of_memory = "zelbanik: Napaka: ni dovolj pomnilnika; program se konča.\n";
inline constexpr std::string_view cannot_go_on = "zelbanik: Napaka: notranja napaka; program se konča.\n";
// ZELBANIK_KERNELS names a set of kernels this processor does not have.
inline constexpr std::string_view unknown_kernels =
    "Opozorilo: ZELBANIK_KERNELS=»%s« ne imenuje nobenega nabora jeder tega procesorja (na voljo: %s); "
    "uporabljen je privzeti nabor.";
// The values are the name, the bytes read and the length at the start, so a file cut from 100 to
// 90 bytes reads "90 od 100".
inline constexpr std::string_view input_shorter =
    "datoteka »%s« je krajša, kot je bila ob začetku: prebranih bajtov: %s od %s.";
inline constexpr std::string_view input_longer =
    "datoteka »%s« je daljša, kot je bila ob začetku: pretvorjenih bajtov: %s, le toliko, kot jih je imela ob "
    "začetku.";

// A name in a message is cut after this many bytes.
inline constexpr std::size_t longest_shown_name = 256;
inline constexpr std::string_view name_cut = "…";

// Names of the digit systems in messages: adjective for "zapis" (masculine)
// and for "števka" (feminine).
inline constexpr std::string_view binary_text = "dvojiški";
inline constexpr std::string_view hexadecimal_text = "šestnajstiški";
inline constexpr std::string_view octal_text = "osmiški";
inline constexpr std::string_view binary_digit = "dvojiška";
inline constexpr std::string_view hexadecimal_digit = "šestnajstiška";
inline constexpr std::string_view octal_digit = "osmiška";

}  // namespace zelbanik::shell::texts
