/*
 * Splits, trims, parses and cleans text, holding no state between calls. The two number parsers
 * accept a string only as a whole and give nullopt otherwise, surrounding blanks included, so text
 * has to be trimmed or split into words first. TerminalSafe reads one byte per character and
 * writes UTF-8, the form in which WrapText counts characters.
 */
#include "text_util.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace hostsim {

// fmt must consume exactly one double; a result over 63 characters is cut to fit buf.
std::string Format(const char* fmt, double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    return buf;
}

std::vector<std::string> SplitWords(std::string_view s) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\r')) ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\r') ++j;
        // Blanks at the end of s leave j == i, so no empty word is added.
        if (j > i) out.emplace_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

// The result points into the caller's characters and must not outlive them.
std::string_view Trim(std::string_view s) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

std::optional<double> ParseNumber(std::string_view s) {
    if (s.empty() || s.size() > 64) return std::nullopt;
    // strtod needs a terminating null, which a view does not promise.
    std::string buf(s);
    char* end = nullptr;
    errno = 0;
    double v = std::strtod(buf.c_str(), &end);
    // strtod also takes "inf", "nan" and hex floats; none of them is a time or a level.
    if (end != buf.c_str() + buf.size() || errno == ERANGE || !std::isfinite(v)) return std::nullopt;
    // This also turns away " 5": strtod skips the leading blank and still ends at the end of the
    // text.
    for (char c : buf) {
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E'))
            return std::nullopt;
    }
    return v;
}

std::optional<int> ParseInt(std::string_view s) {
    if (s.empty() || s.size() > 20) return std::nullopt;
    std::string buf(s);
    for (std::size_t i = 0; i < buf.size(); ++i) {
        char c = buf[i];
        if (!(std::isdigit(static_cast<unsigned char>(c)) || (i == 0 && (c == '-' || c == '+')))) return std::nullopt;
    }
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(buf.c_str(), &end, 10);
    // A lone "-" passes the loop above, but strtoll converts nothing and leaves end at the start.
    // 2147483648 fits long long and fails on INT_MAX.
    if (end != buf.c_str() + buf.size() || errno == ERANGE || v < INT_MIN || v > INT_MAX) return std::nullopt;
    return static_cast<int>(v);
}

std::string Printable(std::string_view s, std::size_t maxLen) {
    std::string out;
    for (char c : s) {
        // The dots come on top of maxLen, so a cut result is maxLen + 3 long.
        if (out.size() >= maxLen) {
            out += "...";
            break;
        }
        unsigned char u = static_cast<unsigned char>(c);
        out += (u < 0x20 || u == 0x7F || u >= 0x80) ? '?' : c;
    }
    return out;
}

std::string Upper(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}

}  // namespace hostsim

namespace hostsim {
std::string TerminalSafe(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
            out += '?';
        } else if (c < 0x80) {
            out += ch;
        } else {
            // Code points 0xA0 to 0xFF take two bytes: 0xE9 becomes 0xC3 0xA9.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}
std::vector<std::string> WrapText(std::string_view s, std::size_t width) {
    std::vector<std::string> rows;
    // A width of 0 would cut nothing off and loop forever.
    if (width == 0) width = 1;
    while (true) {
        // Byte index past the width-th character, and the last blank before it.
        std::size_t chars = 0, end = 0, blank = std::string_view::npos;
        while (end < s.size() && chars < width) {
            if (s[end] == ' ') blank = end;
            ++end;
            while (end < s.size() && (static_cast<unsigned char>(s[end]) & 0xC0) == 0x80) ++end;
            ++chars;
        }
        if (end >= s.size()) {
            rows.emplace_back(s);
            return rows;
        }
        // "burn for dv" at width 6 stops before the 'o' and cuts at the blank, 4, giving "burn"
        // and "for dv". A word wider than the row is split at end; a blank at 0 would give an
        // empty row.
        const std::size_t cut = s[end] == ' ' ? end : blank != std::string_view::npos && blank > 0 ? blank : end;
        rows.emplace_back(s.substr(0, cut));
        s.remove_prefix(cut);
        while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
        if (s.empty()) return rows;
    }
}

}  // namespace hostsim
