// The orbital-frame targets and the coast to a later moment, on their own:
// the axes each hold asks for on a circular orbit worked by hand, the rate at
// which that frame turns, and Kepler's problem on an ellipse and a hyperbola.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "attitude/orbital_frame.h"
#include "commands/interpreter.h"
#include "math/pmath.h"

namespace {

using attitude::OrbitalDirection;

constexpr double kMu = 3.986004418e14;  // [m^3/s^2]
constexpr double kR = 6771000.0;        // [m]

void ExpectNear(const VECTOR3& a, const VECTOR3& b, double tol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Host axes, left-handed: the orbit from +x toward +z turns about +y, its
// angular momentum (the orbit "north" as seen from which it runs
// anticlockwise).
TEST(OrbitalTarget, AxesOfEachHoldOnACircularOrbit) {
    const VECTOR3 r{kR, 0, 0}, v{0, 0, std::sqrt(kMu / kR)};
    struct Row {
        OrbitalDirection d;
        VECTOR3 z, y;  // the vessel's nose and up
    };
    const Row rows[] = {
        {OrbitalDirection::PROGRADE, {0, 0, 1}, {0, 1, 0}},
        {OrbitalDirection::RETROGRADE, {0, 0, -1}, {0, 1, 0}},
        {OrbitalDirection::ORBIT_NORMAL, {0, 1, 0}, {1, 0, 0}},
        {OrbitalDirection::ORBIT_ANTINORMAL, {0, -1, 0}, {1, 0, 0}},
        {OrbitalDirection::RADIAL_OUT, {1, 0, 0}, {0, 1, 0}},
        {OrbitalDirection::RADIAL_IN, {-1, 0, 0}, {0, 1, 0}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(attitude::OrbitalDirectionName(row.d));
        const MATRIX3 E = pmath::EulerMatrix(attitude::OrbitalTarget(row.d, r, v));
        ExpectNear({E.m13, E.m23, E.m33}, row.z, 1e-12);
        ExpectNear({E.m12, E.m22, E.m32}, row.y, 1e-12);
        // A proper frame of the vessel's kind: x = y x z.
        ExpectNear({E.m11, E.m21, E.m31}, pmath::Cross(row.y, row.z), 1e-12);
    }
}

TEST(OrbitalTarget, OnAnEllipseTheUpAxisStaysSquareToTheNose) {
    // Off periapsis the velocity leans off the local horizontal.
    const VECTOR3 r{kR, 0, 0}, v{900.0, 300.0, 8200.0};
    const MATRIX3 E = pmath::EulerMatrix(attitude::OrbitalTarget(OrbitalDirection::PROGRADE, r, v));
    const VECTOR3 x{E.m11, E.m21, E.m31}, y{E.m12, E.m22, E.m32}, z{E.m13, E.m23, E.m33};
    ExpectNear(z, pmath::Unit(v), 1e-12);
    EXPECT_NEAR(pmath::Dot(y, z), 0.0, 1e-12);
    EXPECT_NEAR(pmath::Dot(x, z), 0.0, 1e-12);
    EXPECT_NEAR(pmath::Dot(y, pmath::Unit(pmath::Cross(r, v))), -1.0, 1e-12) << "up along v x r, not r x v";
}

TEST(OrbitalFrameRate, TheRadiusTurnsAtTheMeanMotion) {
    const double V = std::sqrt(kMu / kR), n = V / kR;
    const VECTOR3 w = attitude::OrbitalFrameRate({kR, 0, 0}, {0, 0, V});
    ExpectNear(w, {0, n, 0}, 1e-15);
    // As the host moves a frame's axes: du/dt = u x w carries +x toward +z.
    ExpectNear(pmath::Cross({1, 0, 0}, w), {0, 0, n}, 1e-15);
}

TEST(PropagateCoast, EllipseHalfAndWholePeriodAndAHyperbola) {
    // Periapsis 6771 km, e = 0.5: apoapsis 3 x 6771 km at half the period.
    const double e = 0.5, a = kR / (1 - e);
    const double vp = std::sqrt(kMu * (1 + e) / kR);
    const double period = 2 * M_PI * std::sqrt(a * a * a / kMu);
    VECTOR3 r{kR, 0, 0}, v{0, 0, vp};
    ASSERT_TRUE(attitude::PropagateCoast(r, v, kMu, period / 2));
    ExpectNear(r, {-a * (1 + e), 0, 0}, 1e-3);
    ExpectNear(v, {0, 0, -vp * (1 - e) / (1 + e)}, 1e-6);
    ASSERT_TRUE(attitude::PropagateCoast(r, v, kMu, period / 2));
    ExpectNear(r, {kR, 0, 0}, 1e-3);

    // A quarter of a circle, backwards too.
    const double V = std::sqrt(kMu / kR), quarter = M_PI / 2 * kR / V;
    r = {kR, 0, 0};
    v = {0, 0, V};
    ASSERT_TRUE(attitude::PropagateCoast(r, v, kMu, -quarter));
    ExpectNear(r, {0, 0, -kR}, 1e-3);
    ExpectNear(v, {V, 0, 0}, 1e-6);

    // Hyperbola: energy and angular momentum kept, and back again.
    const VECTOR3 r0{kR, 1000.0, -2000.0}, v0{300.0, 50.0, 12000.0};
    r = r0;
    v = v0;
    ASSERT_TRUE(attitude::PropagateCoast(r, v, kMu, 20000.0));
    auto energy = [](const VECTOR3& p, const VECTOR3& q) { return pmath::Dot(q, q) / 2 - kMu / pmath::Length(p); };
    EXPECT_GT(energy(r0, v0), 0.0);
    EXPECT_NEAR(energy(r, v), energy(r0, v0), 1e-6 * std::fabs(energy(r0, v0)));
    ExpectNear(pmath::Cross(r, v), pmath::Cross(r0, v0), 1e-8 * pmath::Length(pmath::Cross(r0, v0)));
    EXPECT_GT(pmath::Length(r), 10 * kR);
    ASSERT_TRUE(attitude::PropagateCoast(r, v, kMu, -20000.0));
    ExpectNear(r, r0, 1e-2);

    VECTOR3 zero{0, 0, 0}, vz{0, 0, 1};
    EXPECT_FALSE(attitude::PropagateCoast(zero, vz, kMu, 10.0));
}

TEST(OrbitalDirectionWords, CommandsScenarioAndAttitudeSpellThemAlike) {
    for (int d = 1; d <= 6; ++d) {
        const auto dir = static_cast<OrbitalDirection>(d);
        EXPECT_STREQ(attitude::OrbitalDirectionName(dir), commands::kOrbitalDirectionWords[d]);
        std::size_t n = 0;
        EXPECT_EQ(attitude::ParseOrbitalDirection(commands::kOrbitalDirectionWords[d], n), dir);
        EXPECT_EQ(n, std::strlen(commands::kOrbitalDirectionWords[d]));
    }
    std::size_t n = 99;
    EXPECT_EQ(attitude::ParseOrbitalDirection("RADIAL", n), OrbitalDirection::NONE);
    EXPECT_EQ(n, 99u);
}

}  // namespace
