#include "shortest_text.h"

#include <dragonbox/dragonbox.h>

#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>

namespace shared {

namespace {

constexpr std::uint64_t kPowersOf10[] = {1,
                                         10,
                                         100,
                                         1000,
                                         10000,
                                         100000,
                                         1000000,
                                         10000000,
                                         100000000,
                                         1000000000,
                                         10000000000,
                                         100000000000,
                                         1000000000000,
                                         10000000000000,
                                         100000000000000,
                                         1000000000000000,
                                         10000000000000000,
                                         100000000000000000,
                                         1000000000000000000,
                                         10000000000000000000u};

// How many decimal digits v (not 0) has: from its bit width, log10 2 being
// about 1233 / 4096, then one comparison.
int DigitCount(std::uint64_t v) {
    const int t = (static_cast<int>(std::bit_width(v)) * 1233) >> 12;
    return t + (v >= kPowersOf10[t] ? 1 : 0);
}

// The n decimal digits of v (below 10^17) at out. Two digits at a time, in
// 32-bit parts of eight: std::to_chars takes about twice as long over a
// 64-bit value, as long as finding the digits.
void WriteDigits(std::uint64_t v, char* out, int n) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char* p = out + n;
    auto pair = [&](std::uint32_t two) {
        p -= 2;
        std::memcpy(p, kPairs + 2 * two, 2);
    };
    while (v >= 100000000) {
        auto w = static_cast<std::uint32_t>(v % 100000000);
        v /= 100000000;
        for (int i = 0; i < 4; ++i, w /= 100) pair(w % 100);
    }
    auto w = static_cast<std::uint32_t>(v);
    for (; w >= 100; w /= 100) pair(w % 100);
    if (w >= 10) pair(w);
    else *--p = static_cast<char>('0' + w);
}

}  // namespace

ShortestDecimal Shortest(double x) {
    const auto dec = jkj::dragonbox::to_decimal(x);  // trailing zeros removed
    ShortestDecimal d;
    d.significand = dec.significand;
    d.count = DigitCount(dec.significand);
    d.exponent = dec.exponent + d.count - 1;
    d.negative = dec.is_negative;
    return d;
}

char* DecimalText(char* out, const ShortestDecimal& d, bool scientific) {
    char* p = out;
    if (d.negative) *p++ = '-';
    const int n = d.count, x = d.exponent;
    if (scientific) {
        // The digits one place on, then the first put before the point.
        WriteDigits(d.significand, p + 1, n);
        p[0] = p[1];
        if (n > 1) p[1] = '.';
        p += n > 1 ? n + 1 : 1;
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const int a = x < 0 ? -x : x;
        if (a >= 100) *p++ = static_cast<char>('0' + a / 100);
        *p++ = static_cast<char>('0' + a / 10 % 10);
        *p++ = static_cast<char>('0' + a % 10);
    } else if (x < 0) {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -x - 1; ++i) *p++ = '0';
        WriteDigits(d.significand, p, n);
        p += n;
    } else if (n <= x + 1) {
        WriteDigits(d.significand, p, n);
        p += n;
        for (int i = n; i < x + 1; ++i) *p++ = '0';
    } else {
        // The digits one place on, then the whole part moved back before the point.
        WriteDigits(d.significand, p + 1, n);
        for (int i = 0; i <= x; ++i) p[i] = p[i + 1];
        p[x + 1] = '.';
        p += n + 1;
    }
    return p;
}

char* ShortestText(char* out, double x) {
    if (x == 0.0) {
        if (std::signbit(x)) *out++ = '-';
        *out++ = '0';
        return out;
    }
    if (!std::isfinite(x)) return std::to_chars(out, out + 24, x).ptr;
    // A whole number of at most 15 digits with fewer than five trailing
    // zeros is shorter fixed than scientific: its text is the integer's.
    // Most levels and many figures are such numbers.
    if (std::fabs(x) < 1e15) {
        const auto n = static_cast<long long>(x);
        if (static_cast<double>(n) == x && n % 100000 != 0) return std::to_chars(out, out + 24, n).ptr;
    }
    const ShortestDecimal d = Shortest(x);
    const int n = d.count, e = d.exponent, a = e < 0 ? -e : e;
    const int scientific = n + (n > 1 ? 1 : 0) + (a >= 100 ? 5 : 4);
    const int fixed = e < 0 ? n + 1 - e : (n <= e + 1 ? e + 1 : n + 1);
    // A whole number from 2^53 on is written fixed as the integer it is
    // exactly, not as its shortest digits with zeros: std::to_chars does that.
    if (fixed <= scientific && std::fabs(x) >= 0x1p53) return std::to_chars(out, out + 24, x).ptr;
    return DecimalText(out, d, fixed > scientific);
}

}  // namespace shared
