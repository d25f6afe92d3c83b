/*
 * Turns characters a save cannot hold into percent codes and back. Encoding first finds the blanks
 * at the end of the text, then decides character by character; decoding is one pass that never
 * rereads its own output.
 */
#include "saved_command.h"

namespace commands {

namespace {

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

std::string EncodeSavedCommand(const std::string& text) {
    static const char kHex[] = "0123456789ABCDEF";
    std::size_t keepBlanksTo = text.size();
    while (keepBlanksTo > 0 && text[keepBlanksTo - 1] == ' ') --keepBlanksTo;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Unsigned, so that a byte from 0x80 up is not negative, which would pass for a control
        // character and break the shift.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%' || c == '#' || c < 0x20 || c == 0x7F || (c == ' ' && i >= keepBlanksTo)) {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string DecodeSavedCommand(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The size test guards both digit reads: "%4" at the end is copied unchanged, while "%41"
        // gives 4 * 16 + 1 = 65, an "A".
        const int value = text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 && HexDigit(text[i + 2]) >= 0
                              ? HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2])
                              : 0;
        // A NUL would end the command where it stands: that one stays as written.
        if (value != 0) {
            out += static_cast<char>(value);
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

}  // namespace commands
