// Text for the vessel's log lines: numbers in short form, and outside text
// (commands, file names) made safe to print on one line.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>

namespace pelmarin {

// Longest piece of outside text a log line repeats [characters].
constexpr std::size_t kMaxEchoedText = 200;

// x with six significant digits, as "%g" writes it.
inline std::string Num(double x) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", x);
    return text;
}

// x with a fixed number of decimals.
inline std::string Fixed(double x, int decimals) {
    char text[64];
    std::snprintf(text, sizeof text, "%.*f", decimals, x);
    return text;
}

// text on one line: control characters become '?', and a text longer than
// kMaxEchoedText is cut and ends in "...".
inline std::string Printable(const char* text) {
    if (text == nullptr) return std::string();
    const std::size_t n = strnlen(text, kMaxEchoedText + 1);
    std::string out(text, n > kMaxEchoedText ? kMaxEchoedText : n);
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
    }
    if (n > kMaxEchoedText) out += "...";
    return out;
}

}  // namespace pelmarin
