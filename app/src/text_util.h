// Small text helpers shared by the runner's parsers and printers.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hostsim {

// Splits on blanks and tabs; empty fields are dropped.
std::vector<std::string> SplitWords(std::string_view s);

// Removes leading and trailing blanks, tabs and carriage returns.
std::string_view Trim(std::string_view s);

// Parses the whole of s as a finite decimal number; nullopt otherwise.
std::optional<double> ParseNumber(std::string_view s);

// Parses the whole of s as a decimal int (optional sign); nullopt otherwise or
// when out of the int range.
std::optional<int> ParseInt(std::string_view s);

// s made safe to print in a message: control bytes become '?', and a long text
// is cut to maxLen characters with "..." appended.
std::string Printable(std::string_view s, std::size_t maxLen = 60);

// Upper-case copy (ASCII only).
std::string Upper(std::string_view s);

// One number by a printf format of the program's own (never outside text).
std::string Format(const char* fmt, double v);

// s cut into rows of at most width characters (a UTF-8 character counts
// once), at the last blank that fits where there is one; no row is empty
// unless s is.
std::vector<std::string> WrapText(std::string_view s, std::size_t width);

}  // namespace hostsim

namespace hostsim {
// s made safe for a terminal: control bytes (and the C1 range 0x80..0x9F)
// become '?', other bytes from 0xA0 up are read as Latin-1 and come out as UTF-8.
std::string TerminalSafe(std::string_view s);
}  // namespace hostsim
