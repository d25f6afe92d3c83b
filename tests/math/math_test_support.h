// Helpers of the mathematics tests: independent reference formulas, random
// rotations from a fixed seed and worst-error bookkeeping.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>

#include "hostapi.h"

namespace mtest {

constexpr double kPi = 3.141592653589793;
constexpr double kDeg = kPi / 180.0;

inline double MaxAbsDiff(const MATRIX3& a, const MATRIX3& b) {
    const double d[9] = {a.m11 - b.m11, a.m12 - b.m12, a.m13 - b.m13, a.m21 - b.m21, a.m22 - b.m22,
                         a.m23 - b.m23, a.m31 - b.m31, a.m32 - b.m32, a.m33 - b.m33};
    double m = 0;
    for (double x : d) m = std::max(m, std::fabs(x));
    return std::isnan(d[0] + d[1] + d[2] + d[3] + d[4] + d[5] + d[6] + d[7] + d[8]) ? INFINITY : m;
}

inline double MaxAbsDiff(const VECTOR3& a, const VECTOR3& b) {
    const double m = std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)});
    return std::isnan(a.x + a.y + a.z + b.x + b.y + b.z) ? INFINITY : m;
}

inline MATRIX3 Product(const MATRIX3& a, const MATRIX3& b) {
    double A[3][3] = {{a.m11, a.m12, a.m13}, {a.m21, a.m22, a.m23}, {a.m31, a.m32, a.m33}};
    double B[3][3] = {{b.m11, b.m12, b.m13}, {b.m21, b.m22, b.m23}, {b.m31, b.m32, b.m33}};
    double C[3][3] = {};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k) C[i][j] += A[i][k] * B[k][j];
    return MATRIX3{C[0][0], C[0][1], C[0][2], C[1][0], C[1][1], C[1][2], C[2][0], C[2][1], C[2][2]};
}

// The rotation by t about the unit axis k in the usual component form
// k·kᵀ·(1 − c) + c·I + s·[k]ₓ, [k]ₓ = [0, −kz, ky; kz, 0, −kx; −ky, kx, 0].
inline MATRIX3 RotationAbout(const VECTOR3& k, double t) {
    const double c = std::cos(t), s = std::sin(t), v = 1 - c;
    return MATRIX3{k.x * k.x * v + c,       k.x * k.y * v - s * k.z, k.x * k.z * v + s * k.y,
                   k.y * k.x * v + s * k.z, k.y * k.y * v + c,       k.y * k.z * v - s * k.x,
                   k.z * k.x * v - s * k.y, k.z * k.y * v + s * k.x, k.z * k.z * v + c};
}

inline VECTOR3 Normalised(const VECTOR3& v) {
    const double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return {v.x / n, v.y / n, v.z / n};
}

// Uniformly distributed directions and rotations, the same on every run.
class Random {
public:
    explicit Random(std::uint64_t seed) : g_(seed) {}
    double Uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(g_); }
    VECTOR3 Direction() {
        std::normal_distribution<double> n;
        return Normalised({n(g_), n(g_), n(g_)});
    }
    MATRIX3 Rotation() { return RotationAbout(Direction(), Uniform(0, kPi)); }

private:
    std::mt19937_64 g_;
};

// Keeps the worst error of a random check and reports it with the test.
class WorstError {
public:
    explicit WorstError(std::string what) : what_(std::move(what)) {}
    void Add(double e) { worst_ = std::max(worst_, e); }
    double Value() const { return worst_; }
    ~WorstError() {
        std::printf("[ worst    ] %s: %.3g\n", what_.c_str(), worst_);
    }

private:
    std::string what_;
    double worst_ = 0;
};

}  // namespace mtest
