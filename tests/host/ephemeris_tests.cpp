// Where the default bodies are: the Sun against the almanac's low-precision
// solar coordinates, the Moon against the almanac's low-precision lunar
// series, 1950 to 2050, and the bodies' velocities against their motion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "fixtures.h"
#include "internal.h"

using namespace host;
using namespace hosttest;

namespace {

constexpr double kDeg = M_PI / 180.0;
constexpr double kAU = 1.495978707e11;
constexpr double kMJD1950 = 33282.0, kMJD2050 = 69807.0;  // 1950 and 2050, January 1
constexpr double kPrecession = 5029.0966 / 3600.0;       // [deg/century], equinox of date to J2000

// Ecliptic longitude and latitude [deg] and distance of a global vector
// (x = X ecliptic, y = ecliptic north, z = Y).
struct Ecliptic {
    double lon, lat, r;
};
Ecliptic ToEcliptic(const VECTOR3& g) {
    double r = Norm(g);
    return {std::atan2(g.z, g.x) / kDeg, std::asin(g.y / r) / kDeg, r};
}

double AngleDiff(double a, double b) { return std::remainder(a - b, 360.0); }
double Sin(double deg) { return std::sin(deg * kDeg); }
double Cos(double deg) { return std::cos(deg * kDeg); }

std::string Fmt(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", x);
    return buf;
}

// The almanac's low-precision Sun (accurate to 0.01 deg 1950-2050): apparent
// longitude of the mean equinox of date, distance in AU. Returned geometric
// (aberration, 20.5", taken out) and referred to the equinox of J2000.
Ecliptic AlmanacSun(double mjd) {
    double n = mjd - 51544.5, T = n / 36525.0;
    double L = 280.460 + 0.9856474 * n, g = 357.528 + 0.9856003 * n;
    double lon = L + 1.915 * Sin(g) + 0.020 * Sin(2 * g);
    double R = 1.00014 - 0.01671 * Cos(g) - 0.00014 * Cos(2 * g);
    return {lon + 20.5 / 3600.0 - kPrecession * T, 0.0, R * kAU};
}

// The almanac's low-precision Moon (about 0.3 deg in longitude, 0.2 deg in
// latitude), distance from the horizontal parallax in Earth radii of 6378.14 km;
// referred to the equinox of J2000.
Ecliptic AlmanacMoon(double mjd) {
    double T = (mjd - 51544.5) / 36525.0;
    double lon = 218.32 + 481267.881 * T + 6.29 * Sin(135.0 + 477198.87 * T) - 1.27 * Sin(259.3 - 413335.36 * T) +
                 0.66 * Sin(235.7 + 890534.22 * T) + 0.21 * Sin(269.9 + 954397.74 * T) -
                 0.19 * Sin(357.5 + 35999.05 * T) - 0.11 * Sin(186.5 + 966404.03 * T);
    double lat = 5.13 * Sin(93.3 + 483202.02 * T) + 0.28 * Sin(228.2 + 960400.89 * T) -
                 0.28 * Sin(318.3 + 6003.15 * T) - 0.17 * Sin(217.6 - 407332.21 * T);
    double par = 0.9508 + 0.0518 * Cos(135.0 + 477198.87 * T) + 0.0095 * Cos(259.3 - 413335.38 * T) +
                 0.0078 * Cos(235.7 + 890534.23 * T) + 0.0028 * Cos(269.9 + 954397.70 * T);
    return {lon - kPrecession * T, lat, 6378.14e3 / Sin(par)};
}

// Flies an empty world from 1950 to 2050 in steps of about 37 days and
// gives each date's body positions to f.
template <class F>
void EveryFewWeeks(F&& f) {
    WorldConfig cfg = Solar(37.3 * 86400.0);
    cfg.mjd = kMJD1950;
    World w(cfg);
    OBJHANDLE sun = oapiGetGbodyByName("Sun"), earth = oapiGetGbodyByName("Earth"), moon = oapiGetGbodyByName("Moon");
    ASSERT_TRUE(sun && earth && moon);
    while (w.MJD() <= kMJD2050) {
        VECTOR3 s, m;
        oapiGetRelativePos(sun, earth, &s);
        oapiGetRelativePos(moon, earth, &m);
        f(w.MJD(), s, m);
        w.Frame();
    }
}

}  // namespace

TEST(Ephemeris, SunFollowsTheAlmanacFrom1950To2050) {
    double worstLon = 0, worstLat = 0, worstR = 0;
    int n = 0;
    EveryFewWeeks([&](double mjd, const VECTOR3& sun, const VECTOR3&) {
        Ecliptic got = ToEcliptic(sun), want = AlmanacSun(mjd);
        worstLon = std::max(worstLon, std::fabs(AngleDiff(got.lon, want.lon)));
        worstLat = std::max(worstLat, std::fabs(got.lat));
        worstR = std::max(worstR, std::fabs(got.r - want.r) / kAU);
        ++n;
    });
    EXPECT_GT(n, 900);
    EXPECT_LT(worstLon, 0.02);
    EXPECT_LT(worstLat, 0.02);
    EXPECT_LT(worstR, 2e-4);
    RecordProperty("sun_longitude_error_deg", Fmt(worstLon));
    RecordProperty("sun_distance_error_au", Fmt(worstR));
}

// A Keplerian Moon leaves out the evection, the variation and the annual
// equation: up to 1.27 + 0.66 + 0.21 + 0.19 + 0.11 deg in longitude, 0.73 deg
// in latitude and 2.1 % of the distance. A Moon on a circle in the ecliptic
// would be 6.3 deg, 5.1 deg and 21000 km off.
TEST(Ephemeris, MoonFollowsTheAlmanacSeriesFrom1950To2050) {
    double worstLon = 0, worstLat = 0, worstR = 0;
    EveryFewWeeks([&](double mjd, const VECTOR3&, const VECTOR3& moon) {
        Ecliptic got = ToEcliptic(moon), want = AlmanacMoon(mjd);
        worstLon = std::max(worstLon, std::fabs(AngleDiff(got.lon, want.lon)));
        worstLat = std::max(worstLat, std::fabs(got.lat - want.lat));
        worstR = std::max(worstR, std::fabs(got.r - want.r));
    });
    EXPECT_LT(worstLon, 2.6);
    EXPECT_LT(worstLat, 0.8);
    EXPECT_LT(worstR, 8500e3);
    RecordProperty("moon_longitude_error_deg", Fmt(worstLon));
    RecordProperty("moon_latitude_error_deg", Fmt(worstLat));
    RecordProperty("moon_distance_error_km", Fmt(worstR / 1e3));
}

// A body's velocity is the rate of its position (the turning node and
// perigee included), so a vessel re-expressed against it keeps its motion.
TEST(Ephemeris, BodyVelocitiesAreTheRateOfTheirPositions) {
    WorldConfig cfg = Solar(1.0);
    cfg.mjd = 58000.0;
    World w(cfg);
    OBJHANDLE earth = oapiGetGbodyByName("Earth"), moon = oapiGetGbodyByName("Moon"), sun = oapiGetGbodyByName("Sun");
    for (OBJHANDLE b : {earth, moon}) {
        OBJHANDLE parent = b == moon ? earth : sun;
        VECTOR3 p0, p1, v0, v1;
        w.RunFrames(1);
        oapiGetRelativePos(b, parent, &p0);
        oapiGetRelativeVel(b, parent, &v0);
        w.RunFrames(10);
        oapiGetRelativePos(b, parent, &p1);
        oapiGetRelativeVel(b, parent, &v1);
        VECTOR3 rate = (p1 - p0) / 10.0, mean = (v0 + v1) / 2.0;
        EXPECT_LT(Norm(rate - mean), 1e-6 * Norm(mean));
    }
}

// The physics step takes the bodies' positions inside a frame from the cubic
// through their states at its ends. Its error, r (w dt)^4 / 384, is 5e-9 m for
// the Moon over a 100 s frame and less for the Sun: what is left of the
// difference is the rounding of coordinates of 1.5e11 m, below 1e-14 of each
// body's distance from the Earth, as the integrator takes them.
TEST(Ephemeris, PositionsInsideAFrameFollowTheEllipses) {
    World w(Solar(100.0));
    World::Impl& impl = w.impl();
    const int earth = impl.BodyByName("Earth")->index;
    const double t0 = impl.simt, dt = 100.0;
    VECTOR3 cubic[3][kMaxBodies];
    impl.BeginBodyFrame(dt);
    ASSERT_TRUE(impl.bodyFrame.interpolate);
    for (int k = 0; k < 3; ++k) {
        const VECTOR3* pos = impl.BodyPositionsAt(t0 + dt * (k + 1) / 4);
        for (size_t i = 0; i < impl.bodies.size(); ++i) cubic[k][i] = pos[i] - pos[earth];
    }
    impl.bodyFrame.exactOnly = true;
    impl.BeginBodyFrame(dt);
    ASSERT_FALSE(impl.bodyFrame.interpolate);
    for (int k = 0; k < 3; ++k) {
        const VECTOR3* pos = impl.BodyPositionsAt(t0 + dt * (k + 1) / 4);
        for (size_t i = 0; i < impl.bodies.size(); ++i) {
            const VECTOR3 exact = pos[i] - pos[earth];
            EXPECT_LE(Norm(cubic[k][i] - exact), 1e-14 * Norm(exact))
                << impl.bodies[i]->name << " at " << (k + 1) << "/4 of the frame";
        }
    }
}

// Frames of 0.1 s share the cubic of a span of many frames (the Moon turning
// 0.2 mrad over it), across the start of the next span. At every frame's end
// the bodies are where the ellipses put them to the rounding of the ellipses'
// own time argument (the Moon's mean anomaly, about 100 rad in 2001, is held
// to 1.4e-14 rad: 5e-6 m, 1.4e-14 of its distance); the cubic spreads that
// over the span into their velocities, 1.5 x 5e-6 m / 66 s, 1e-10 of the
// Moon's speed about the Earth (and of the Earth's about the Sun).
TEST(Ephemeris, FrameEndsInsideASpanFollowTheEllipses) {
    World cubic(Solar(0.1)), exact(Solar(0.1));
    exact.impl().bodyFrame.exactOnly = true;
    World::Impl& c = cubic.impl();
    World::Impl& e = exact.impl();
    int spans = 0;
    double lastStart = -1;
    for (int frame = 1; frame <= 2000; ++frame) {
        cubic.Frame();
        exact.Frame();
        ASSERT_TRUE(c.bodyFrame.interpolate);
        if (c.bodyFrame.s0 != lastStart) {
            lastStart = c.bodyFrame.s0;
            ++spans;
        }
        ASSERT_EQ(c.simt, e.simt);
        for (size_t i = 0; i < c.bodies.size(); ++i) {
            const Body& b = *c.bodies[i];
            const Body& x = *e.bodies[i];
            EXPECT_LE(Norm(b.localPos - x.localPos), 1e-13 * Norm(x.localPos)) << b.name << " frame " << frame;
            EXPECT_LE(Norm(b.localVel - x.localVel), 1e-9 * Norm(x.localVel)) << b.name << " frame " << frame;
        }
    }
    EXPECT_GE(spans, 3);  // the spans last hundreds of frames, not one
    EXPECT_LE(spans, 10);
}

// A frame longer than the cubic serves (the Moon turning more than a
// milliradian) has every instant evaluated on the ellipses.
TEST(Ephemeris, LongFramesEvaluateTheEllipses) {
    World w(Solar(1000.0));
    w.impl().BeginBodyFrame(1000.0);
    EXPECT_FALSE(w.impl().bodyFrame.interpolate);
    w.impl().BeginBodyFrame(300.0);
    EXPECT_TRUE(w.impl().bodyFrame.interpolate);
}

// What the shared positions change in a flight: a six-hour coast in low orbit,
// Sun and Moon pulling, ends within a micrometre of the same coast with each
// integrator stage's positions from the ellipses.
TEST(Ephemeris, SixHourCoastEndsWhereTheEllipsesTakeIt) {
    VECTOR3 end[2];
    for (int exact = 0; exact < 2; ++exact) {
        World w(Solar(1.0));
        w.impl().bodyFrame.exactOnly = exact == 1;
        VesselSpawn s;
        s.name = "Coaster";
        s.className = "Probe";
        s.refBody = "Earth";
        CircularOrbit(kEarthGM, kEarthR, 400000.0, s.rpos, s.rvel);
        OBJHANDLE h = w.CreateVessel(s);
        w.RunUntil(6 * 3600.0);
        w.Interface(h)->GetRelativePos(oapiGetGbodyByName("Earth"), end[exact]);
    }
    EXPECT_LT(Norm(end[0] - end[1]), 1e-6);
    RecordProperty("end_difference_m", Fmt(Norm(end[0] - end[1])));
}

// Each instant's field is made once a frame and shared by every stack and
// substep that asks for it: a vessel among others (about the Earth and about
// the Moon, stepped before and after it) flies exactly as it flies alone,
// with frames short enough for the bodies' cubic and with frames of 1000 s,
// whose every substep's instants are taken from the ellipses.
TEST(Ephemeris, AVesselAmongOthersFliesAsItDoesAloneWhateverTheFrame) {
    for (double frame : {0.1, 10.0, 1000.0}) {
        SCOPED_TRACE(frame);
        VECTOR3 pos[2], vel[2];
        for (int crowd = 0; crowd < 2; ++crowd) {
            World w(Solar(frame));
            auto spawn = [&](const char* name, const char* ref, const VECTOR3& rpos, const VECTOR3& rvel) {
                VesselSpawn s;
                s.name = name;
                s.className = "Probe";
                s.refBody = ref;
                s.rpos = rpos;
                s.rvel = rvel;
                return w.CreateVessel(s);
            };
            VECTOR3 r, v;
            if (crowd) {
                spawn("AboutTheMoon", "Moon", {2.0e6, 0, 0}, {0, 0, 1500.0});
                CircularOrbit(kEarthGM, kEarthR, 900000.0, r, v);
                spawn("Before", "Earth", r, v);
            }
            CircularOrbit(kEarthGM, kEarthR, 400000.0, r, v);
            OBJHANDLE h = spawn("Coaster", "Earth", r, v);
            if (crowd) {
                CircularOrbit(kEarthGM, kEarthR, 20000000.0, r, v);
                spawn("After", "Earth", r, v);
            }
            w.RunUntil(6 * 3600.0);
            w.Interface(h)->GetRelativePos(oapiGetGbodyByName("Earth"), pos[crowd]);
            w.Interface(h)->GetRelativeVel(oapiGetGbodyByName("Earth"), vel[crowd]);
        }
        EXPECT_EQ(pos[0].x, pos[1].x);
        EXPECT_EQ(pos[0].y, pos[1].y);
        EXPECT_EQ(pos[0].z, pos[1].z);
        EXPECT_EQ(vel[0].x, vel[1].x);
        EXPECT_EQ(vel[0].y, vel[1].y);
        EXPECT_EQ(vel[0].z, vel[1].z);
    }
}
