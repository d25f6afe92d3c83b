// Stateless helpers of the interface: aerodynamic drag terms and dates.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "hostapi.h"

// Computes two drag coefficients and packs a date into an integer, each function working from its
// arguments alone.
double oapiGetInducedDrag(double cl, double A, double e) {
    constexpr double kPi = 3.141592653589793;
    return cl * cl / (kPi * A * e);
}

// Rises linearly from M1 to M2 and holds cmax until M3, where the root is 1, so the falling branch
// joins without a jump.
double oapiGetWaveDrag(double M, double M1, double M2, double M3, double cmax) {
    if (M < M1) return 0.0;
    if (M < M2) return cmax * (M - M1) / (M2 - M1);
    if (M < M3) return cmax;
    return cmax * std::sqrt((M3 * M3 - 1.0) / (M * M - 1.0));
}

int Date2Int(const char* date) {
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    if (date == nullptr) return 0;
    char mon[4] = {0};
    int day = 0, year = 0;
    // "Mar 5 2001" becomes 20010305; unparsed text or an unknown month gives 0.
    if (std::sscanf(date, "%3s %d %d", mon, &day, &year) != 3) return 0;
    for (int m = 0; m < 12; ++m) {
        if (std::strncmp(mon, kMonths[m], 3) == 0) return year * 10000 + (m + 1) * 100 + day;
    }
    return 0;
}
