#include "scenario_text.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "scenario_keys.h"
#include "shortest_text.h"

namespace shared {

std::size_t ExactTo(char (&text)[32], double x) {
    if (!std::isfinite(x)) return static_cast<std::size_t>(std::snprintf(text, sizeof text, "%.6g", x));
    // The text is printf's "%.*g" at the fewest digits from 6 on that read
    // back as x. When x's rounding interval is symmetric (x normal, not a
    // power of two), the nearest n-digit decimal lies in it whenever any
    // n-digit decimal does, so the shortest digits (Dragonbox's, the nearest
    // of the shortest) are exactly what "%.*g" writes at that count; below 6
    // digits the 6-digit form is those digits with zeros, which %g drops.
    // The precision then decides the form as %g does. Elsewhere (zero aside)
    // the search below finds it.
    if (x == 0.0) {
        const char* zero = std::signbit(x) ? "-0" : "0";
        std::memcpy(text, zero, std::strlen(zero) + 1);
        return std::strlen(zero);
    }
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    if (std::isnormal(x) && (bits & ((std::uint64_t{1} << 52) - 1)) != 0) {
        const ShortestDecimal d = Shortest(x);
        const int precision = std::max(6, d.count);
        char* end = DecimalText(text, d, d.exponent < -4 || d.exponent >= precision);
        *end = '\0';
        return static_cast<std::size_t>(end - text);
    }
    // No form shorter than the shortest that reads back can: the search
    // starts there (std::to_chars gives it), not at 6 digits. Each form is
    // printf's "%.*g", which std::to_chars writes exactly.
    auto r = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::scientific);
    int mantissa = 0;
    for (const char* c = text; c < r.ptr && *c != 'e'; ++c) mantissa += *c >= '0' && *c <= '9';
    for (int digits = std::max(6, std::min(17, mantissa)); digits <= 17; ++digits) {
        r = std::to_chars(text, text + sizeof text - 1, x, std::chars_format::general, digits);
        double back = 0.0;
        std::from_chars(text, r.ptr, back);
        if (back == x) break;
    }
    *r.ptr = '\0';
    return static_cast<std::size_t>(r.ptr - text);
}

std::string Exact(double x) {
    char text[32];
    const std::size_t n = ExactTo(text, x);
    return std::string(text, n);
}

double Number(const char* text, const char** end) {
    char* stop = nullptr;
    const double x = std::strtod(text, &stop);
    if (end != nullptr) *end = stop;
    return std::isfinite(x) ? x : 0.0;
}

void Numbers(const char* text, double* out, int n) {
    for (int i = 0; i < n; ++i) out[i] = Number(text, &text);
}

bool Integer(const char* text, int& out, const char** end) {
    char* stop = nullptr;
    errno = 0;
    const long long v = std::strtoll(text, &stop, 10);
    if (end != nullptr) *end = stop;
    if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
    out = static_cast<int>(v);
    return true;
}

bool StrictNumber(const char*& p, double limit, double& out) {
    char* stop = nullptr;
    const double x = std::strtod(p, &stop);
    if (stop == p || !std::isfinite(x) || std::fabs(x) > limit) return false;
    // "nan" and "inf" are refused above; a hexadecimal number, which no save
    // writes, is refused here.
    for (const char* q = p; q < stop; ++q) {
        if (*q == 'x' || *q == 'X') return false;
    }
    out = x;
    p = stop;
    return true;
}

bool OnlyBlanks(const char* p) {
    for (; *p; ++p) {
        if (!std::isspace(static_cast<unsigned char>(*p))) return false;
    }
    return true;
}

bool StrictNumbers(const char* text, int n, double limit, double* out) {
    double v[3];
    for (int i = 0; i < n; ++i) {
        if (!StrictNumber(text, limit, v[i])) return false;
    }
    if (!OnlyBlanks(text)) return false;
    for (int i = 0; i < n; ++i) out[i] = v[i];
    return true;
}

void WriteLine(FILEHANDLE scn, const std::string& line) { oapiWriteLine(scn, line.c_str()); }

SaveFilter::SaveFilter()
    : wants_(reinterpret_cast<int (*)(FILEHANDLE, const char*)>(dlsym(RTLD_DEFAULT, "oapiScenarioWants"))) {}

void SaveTo::Numbers(const char* key, const double* v, int n) const {
    if (!Wants(key)) return;
    char line[64 + 8 * 33];
    std::size_t at = 2;
    line[0] = line[1] = ' ';
    for (const char* k = key; *k != '\0' && at < 64; ++k) line[at++] = *k;
    for (int i = 0; i < n && i < 8; ++i) {
        char number[32];
        const std::size_t length = ExactTo(number, v[i]);
        line[at++] = ' ';
        std::memcpy(line + at, number, length);
        at += length;
    }
    line[at] = '\0';
    oapiWriteLine(scn, line);
}

bool ScenarioLine::Is(const char* key, std::size_t n) const { return MatchesScenarioKey(text_, key, n); }

const char* ScenarioLine::After(std::size_t n) const {
    const std::size_t length = std::strlen(text_);
    return length >= n ? text_ + n : text_ + length;
}

void ScenarioLine::Note(const std::string& what) const {
    std::string text(text_, std::min<std::size_t>(std::strlen(text_), 200));
    if (text.size() < std::strlen(text_)) text += "...";
    oapiWriteLog((std::string(vessel_) + ": scenario line \"" + text + "\" " + what).c_str());
}

}  // namespace shared
