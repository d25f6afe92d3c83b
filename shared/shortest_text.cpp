#include "shortest_text.h"

#include <dragonbox/dragonbox.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace shared {

namespace {

// The decimal digits of v (below 10^17) at out; returns their count. Two
// digits at a time, in 32-bit halves of eight: std::to_chars takes about
// twice as long over a 64-bit value, as much as finding the digits.
int Digits(std::uint64_t v, char* out) {
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    char buf[20];
    char* p = buf + sizeof buf;
    auto eight = [&](std::uint32_t w) {  // exactly eight digits
        for (int i = 0; i < 4; ++i) {
            const std::uint32_t pair = w % 100;
            w /= 100;
            p -= 2;
            std::memcpy(p, kPairs + 2 * pair, 2);
        }
    };
    auto rest = [&](std::uint32_t w) {  // no leading zeros
        while (w >= 100) {
            const std::uint32_t pair = w % 100;
            w /= 100;
            p -= 2;
            std::memcpy(p, kPairs + 2 * pair, 2);
        }
        if (w >= 10) {
            p -= 2;
            std::memcpy(p, kPairs + 2 * w, 2);
        } else {
            *--p = static_cast<char>('0' + w);
        }
    };
    if (v >= 100000000) {
        eight(static_cast<std::uint32_t>(v % 100000000));
        v /= 100000000;
        if (v >= 100000000) {
            eight(static_cast<std::uint32_t>(v % 100000000));
            v /= 100000000;
        }
    }
    rest(static_cast<std::uint32_t>(v));
    const int n = static_cast<int>(buf + sizeof buf - p);
    std::memcpy(out, p, static_cast<std::size_t>(n));
    return n;
}

}  // namespace

ShortestDecimal Shortest(double x) {
    const auto dec = jkj::dragonbox::to_decimal(x);  // trailing zeros removed
    ShortestDecimal d{};
    d.count = Digits(dec.significand, d.digits);
    d.exponent = dec.exponent + d.count - 1;
    d.negative = dec.is_negative;
    return d;
}

char* DecimalText(char* out, const ShortestDecimal& d, bool scientific) {
    char* p = out;
    if (d.negative) *p++ = '-';
    const int n = d.count, x = d.exponent;
    if (scientific) {
        *p++ = d.digits[0];
        if (n > 1) {
            *p++ = '.';
            std::memcpy(p, d.digits + 1, static_cast<std::size_t>(n - 1));
            p += n - 1;
        }
        *p++ = 'e';
        *p++ = x < 0 ? '-' : '+';
        const int a = x < 0 ? -x : x;
        if (a >= 100) *p++ = static_cast<char>('0' + a / 100);
        *p++ = static_cast<char>('0' + a / 10 % 10);
        *p++ = static_cast<char>('0' + a % 10);
    } else if (x < 0) {
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', static_cast<std::size_t>(-x - 1));
        p += -x - 1;
        std::memcpy(p, d.digits, static_cast<std::size_t>(n));
        p += n;
    } else if (n <= x + 1) {
        std::memcpy(p, d.digits, static_cast<std::size_t>(n));
        p += n;
        std::memset(p, '0', static_cast<std::size_t>(x + 1 - n));
        p += x + 1 - n;
    } else {
        std::memcpy(p, d.digits, static_cast<std::size_t>(x + 1));
        p += x + 1;
        *p++ = '.';
        std::memcpy(p, d.digits + x + 1, static_cast<std::size_t>(n - x - 1));
        p += n - x - 1;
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
    if (std::fabs(x) < 1e15 && x == std::trunc(x)) {
        const auto n = static_cast<long long>(x);
        if (n % 100000 != 0) return std::to_chars(out, out + 24, n).ptr;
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
