// Orbits, bodies, gravity references and the object functions.
#include <gtest/gtest.h>

#include <cmath>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {


OBJHANDLE Spawn(World& w, const std::string& name, const std::string& body, VECTOR3 r, VECTOR3 v) {
    VesselSpawn s;
    s.name = name;
    s.className = "Probe";
    s.refBody = body;
    s.rpos = r;
    s.rvel = v;
    return w.CreateVessel(s);
}

}  // namespace

// Periapsis 7000 km with e = 0.2: v_p = sqrt(mu (1 + e) / r_p), a = r_p / (1 - e)
// = 8750 km, apoapsis a (1 + e) = 10500 km.
TEST(Elements, KnownEllipse) {
    World w(EarthOnly(1.0));
    const double rp = 7.0e6, e = 0.2, a = rp / (1 - e);
    OBJHANDLE h = Spawn(w, "E", "Earth", {rp, 0, 0}, {0, 0, std::sqrt(kEarthGM * (1 + e) / rp)});
    VESSEL* v = w.Interface(h);
    OBJHANDLE earth = oapiGetGbodyByName("Earth");
    ELEMENTS el;
    ORBITPARAM prm;
    ASSERT_TRUE(v->GetElements(earth, el, &prm, 0.0, FRAME_ECL));
    EXPECT_NEAR(el.a, a, 1e-3);
    EXPECT_NEAR(el.e, e, 1e-12);
    EXPECT_NEAR(el.i, 0, 1e-12);
    EXPECT_NEAR(prm.periDist, rp, 1e-3);
    EXPECT_NEAR(prm.apoDist, a * (1 + e), 1e-3);
    EXPECT_NEAR(prm.T, 2 * M_PI * std::sqrt(a * a * a / kEarthGM), 1e-6);
    EXPECT_NEAR(prm.semiMinor, a * std::sqrt(1 - e * e), 1e-3);
    EXPECT_NEAR(prm.trueAnomaly, 0, 1e-9);
    EXPECT_NEAR(prm.timeToApo, prm.T / 2, 1e-6);
    double pe, ap;
    EXPECT_EQ(v->GetPeDist(pe), earth);
    EXPECT_EQ(v->GetApDist(ap), earth);
    EXPECT_NEAR(pe, rp, 1e-3);
    EXPECT_NEAR(ap, a * (1 + e), 1e-3);
    // A quarter of the way round the elements stay, the anomaly has moved on.
    w.RunUntil(prm.T / 4);
    ORBITPARAM later;
    ASSERT_TRUE(v->GetElements(earth, el, &later));
    EXPECT_NEAR(el.a, a, 1e-2);
    EXPECT_NEAR(later.apoDist, a * (1 + e), 1e-2);
    EXPECT_NEAR(later.meanAnomaly, 2 * M_PI * w.SimTime() / prm.T, 1e-6);
    EXPECT_NEAR(later.timeToPeri, prm.T - w.SimTime(), 1e-3);
}

// Leaving +x while climbing toward the ecliptic north (global +y) at 30
// degrees: the ascending node is on +x and the inclination 30 degrees. The
// equatorial frame sees an orbit in the ecliptic as inclined by the obliquity.
TEST(Elements, InclinationNodeAndEquatorialFrame) {
    World w(EarthOnly(1.0));
    const double r = 7.0e6, vc = std::sqrt(kEarthGM / r), inc = 30 * M_PI / 180;
    OBJHANDLE h = Spawn(w, "I", "Earth", {r, 0, 0}, {0, vc * std::sin(inc), vc * std::cos(inc)});
    OBJHANDLE flat = Spawn(w, "F", "Earth", {r, 0, 0}, {0, 0, vc});
    OBJHANDLE earth = oapiGetGbodyByName("Earth");
    ELEMENTS el;
    ASSERT_TRUE(w.Interface(h)->GetElements(earth, el));
    EXPECT_NEAR(el.i, inc, 1e-12);
    EXPECT_NEAR(el.theta, 0, 1e-12);
    EXPECT_NEAR(el.e, 0, 1e-12);
    ASSERT_TRUE(w.Interface(flat)->GetElements(earth, el, nullptr, 0.0, FRAME_EQU));
    EXPECT_NEAR(el.i, 23.439291 * M_PI / 180, 1e-12);
    EXPECT_FALSE(w.Interface(flat)->GetElements(h, el));  // a vessel is no reference body
}

TEST(Elements, OpenOrbitHasNoPeriodAndNoApoapsis) {
    World w(EarthOnly(1.0));
    const double r = 7.0e6, vesc = std::sqrt(2 * kEarthGM / r);
    OBJHANDLE h = Spawn(w, "H", "Earth", {r, 0, 0}, {0, 0, 1.2 * vesc});
    ELEMENTS el;
    ORBITPARAM prm;
    ASSERT_TRUE(w.Interface(h)->GetElements(oapiGetGbodyByName("Earth"), el, &prm));
    EXPECT_GT(el.e, 1.0);
    EXPECT_LT(el.a, 0.0);
    EXPECT_EQ(prm.T, 0.0);
    EXPECT_LT(prm.apoDist, 0.0);
    EXPECT_NEAR(prm.periDist, r, 1e-3);
    double ap;
    w.Interface(h)->GetApDist(ap);
    EXPECT_TRUE(std::isinf(ap) && ap > 0);  // never comes back: a safe-orbit check cannot pass
}

// With little or no sideways speed the apoapsis is what the energy gives,
// a (1 + e) with a = -mu / 2E and e^2 = 1 + 2 E h^2 / mu^2, on both sides of
// the speed below which the path counts as radial (about 2.4 m/s here); at
// rest it is where the vessel is, and the fall to the centre (the periapsis)
// takes half the period of an ellipse of a = r / 2.
TEST(Elements, NearRadialPathsKeepTheirApoapsis) {
    World w(EarthOnly(1.0));
    const double r = 7.0e6;
    OBJHANDLE earth = oapiGetGbodyByName("Earth");
    for (double vt : {0.0, 1e-3, 1.0, 2.4, 2.5, 100.0}) {
        OBJHANDLE h = Spawn(w, "R" + std::to_string(static_cast<int>(vt * 1000)), "Earth", {r, 0, 0}, {0, 0, vt});
        const double energy = vt * vt / 2 - kEarthGM / r, hm = r * vt;
        const double a = -kEarthGM / (2 * energy), e = std::sqrt(1 + 2 * energy * hm * hm / (kEarthGM * kEarthGM));
        ELEMENTS el;
        ORBITPARAM prm;
        ASSERT_TRUE(w.Interface(h)->GetElements(earth, el, &prm));
        EXPECT_NEAR(el.e, e, 1e-9) << vt;
        EXPECT_NEAR(el.a, a, 1e-3) << vt;
        EXPECT_NEAR(prm.apoDist, a * (1 + e), 0.1) << vt;
        EXPECT_NEAR(prm.periDist, a * (1 - e), 0.1) << vt;
        EXPECT_NEAR(prm.T, 2 * M_PI * std::sqrt(a * a * a / kEarthGM), 1e-6) << vt;
        double ap = 0;
        EXPECT_EQ(w.Interface(h)->GetApDist(ap), earth);
        EXPECT_NEAR(ap, a * (1 + e), 0.1) << vt;
        if (vt == 0.0) {
            EXPECT_NEAR(ap, r, 1e-6);
            EXPECT_NEAR(prm.timeToPeri, M_PI * std::sqrt(r * r * r / (8 * kEarthGM)), 1e-6);
        }
    }
}

// Straight up faster than escape: an open path, told by its energy.
TEST(Elements, RadialEscapeIsOpen) {
    World w(EarthOnly(1.0));
    const double r = 7.0e6;
    OBJHANDLE h = Spawn(w, "U", "Earth", {r, 0, 0}, {1.01 * std::sqrt(2 * kEarthGM / r), 0, 0});
    ELEMENTS el;
    ORBITPARAM prm;
    ASSERT_TRUE(w.Interface(h)->GetElements(oapiGetGbodyByName("Earth"), el, &prm));
    EXPECT_LT(prm.apoDist, 0.0);
    EXPECT_EQ(prm.T, 0.0);
    double ap = 0;
    w.Interface(h)->GetApDist(ap);
    EXPECT_TRUE(std::isinf(ap) && ap > 0);
}

// The apsides from a state, without the other elements, are the very
// numbers GetElements gives for it, on every kind of path: inclined
// ellipse, circle, hyperbola, near-radial bound and open, at rest.
TEST(Elements, ApsidesFromTheStateAreTheElementsOwn) {
    World w(EarthOnly(1.0));
    const double r = 7.0e6, vc = std::sqrt(kEarthGM / r);
    const struct {
        const char* name;
        VECTOR3 pos, vel;
        bool open;
    } paths[] = {
        {"ellipse", {r, 1.2e6, -3e5}, {100, 0.5 * vc, 1.05 * vc}, false},
        {"circle", {r, 0, 0}, {0, 0, vc}, false},
        {"hyperbola", {r, 0, 0}, {0, 200, 1.6 * vc}, true},
        {"radial bound", {r, 0, 0}, {0.5 * vc, 0, 1e-6}, false},
        {"radial open", {r, 0, 0}, {2 * vc, 0, 1e-6}, true},
        {"at rest", {r, 0, 0}, {0, 0, 0}, false},
    };
    OBJHANDLE earth = oapiGetGbodyByName("Earth");
    for (const auto& p : paths) {
        VESSEL* v = w.Interface(Spawn(w, p.name, "Earth", p.pos, p.vel));
        VESSELSTATUS st{};
        v->GetStatus(st);
        ELEMENTS el;
        ORBITPARAM prm;
        ASSERT_TRUE(v->GetElements(earth, el, &prm, 0.0, FRAME_ECL)) << p.name;
        double pe = 0, ap = 0;
        ASSERT_TRUE(Apsides(w, earth, st.rpos, st.rvel, pe, ap)) << p.name;
        EXPECT_EQ(pe, prm.periDist) << p.name;
        EXPECT_EQ(ap, prm.apoDist) << p.name;
        EXPECT_EQ(ap < 0, p.open) << p.name << ": an open path has no apoapsis";
    }
    double pe = 0, ap = 0;
    EXPECT_FALSE(Apsides(w, nullptr, {r, 0, 0}, {0, 0, vc}, pe, ap));
    EXPECT_FALSE(Apsides(w, earth, {0, 0, 0}, {0, 0, vc}, pe, ap)) << "no path through the centre";
}

TEST(Bodies, DefaultSystem) {
    World w(Solar(60.0));
    ASSERT_EQ(oapiGetGbodyCount(), 3u);
    OBJHANDLE sun = oapiGetGbodyByIndex(0), earth = oapiGetGbodyByName("Earth");
    EXPECT_NE(oapiGetGbodyByName("Moon"), nullptr);
    EXPECT_EQ(oapiGetObjectType(sun), OBJTP_STAR);
    EXPECT_EQ(oapiGetObjectType(earth), OBJTP_PLANET);
    EXPECT_EQ(oapiGetGbodyByIndex(3), nullptr);
    EXPECT_EQ(oapiGetGbodyByName("earth"), nullptr);  // names compare case-sensitively
    EXPECT_DOUBLE_EQ(oapiGetSize(earth), 6371000.0);
    EXPECT_DOUBLE_EQ(oapiGetSize(sun), 6.957e8);
    EXPECT_NEAR(oapiGetMass(earth) * 6.67430e-11, 3.986004418e14, 1e3);
    VECTOR3 sunPos;
    oapiGetGlobalPos(sun, &sunPos);
    EXPECT_EQ(Norm(sunPos), 0.0);
    // Where the Earth and the Moon are is the ephemeris tests' matter.
}

// A body on an ellipse: periapsis a(1-e) at mean anomaly 0, apoapsis a(1+e)
// half a period later, prograde about the ecliptic north (+y), and a circle
// when the eccentricity is 0.
TEST(Bodies, OrbitsAreKeplerianEllipses) {
    WorldConfig cfg;
    cfg.bodies.resize(3);
    cfg.bodies[0].name = "Star";
    cfg.bodies[0].GM = 1e20;
    cfg.bodies[0].radius = 1e8;
    for (int i : {1, 2}) {
        BodySpec& b = cfg.bodies[i];
        b.name = i == 1 ? "Ring" : "Oval";
        b.GM = 1e10;
        b.radius = 1e6;
        b.parent = "Star";
        b.orbitRadius = 1e11;
        b.orbitPeriod = 1e6;
        b.epochMJD = cfg.mjd;
        b.periapsisLongitude = 0.3;
        b.longitudeAtEpoch = 0.3;  // at periapsis at time 0
    }
    cfg.bodies[2].eccentricity = 0.5;
    cfg.step = 1e3;
    World w(cfg);
    OBJHANDLE star = oapiGetGbodyByName("Star"), ring = oapiGetGbodyByName("Ring"), oval = oapiGetGbodyByName("Oval");
    VECTOR3 r0, o0, o1, r1, v;
    oapiGetRelativePos(ring, star, &r0);
    oapiGetRelativePos(oval, star, &o0);
    EXPECT_NEAR(Norm(r0), 1e11, 1e-3);
    EXPECT_NEAR(Norm(o0), 0.5e11, 1e-3);
    EXPECT_NEAR(std::atan2(o0.z, o0.x), 0.3, 1e-12);  // ecliptic longitude from x toward z
    EXPECT_NEAR(o0.y, 0.0, 1e-3);
    oapiGetRelativeVel(oval, star, &v);
    EXPECT_NEAR(Norm(v), std::sqrt(1.5 / 0.5) * 2 * M_PI * 1e11 / 1e6, 1e-6);  // vis-viva shape at periapsis
    w.RunUntil(0.25e6);
    VECTOR3 rq;
    oapiGetRelativePos(ring, star, &rq);
    EXPECT_NEAR(std::atan2(rq.z, rq.x), 0.3 + M_PI / 2, 1e-9);  // prograde: longitude grows
    w.RunUntil(0.5e6);
    oapiGetRelativePos(oval, star, &o1);
    oapiGetRelativePos(ring, star, &r1);
    EXPECT_NEAR(Norm(o1), 1.5e11, 1e-2);
    EXPECT_NEAR(Norm(r1), 1e11, 1e-2);
    EXPECT_NEAR(Norm(r0 + r1), 0.0, 1e-2);  // half way round the circle
}

TEST(Bodies, GravityReferenceIsTheDominantBody) {
    World w(Solar());
    OBJHANDLE earth = oapiGetGbodyByName("Earth"), moon = oapiGetGbodyByName("Moon"),
              sun = oapiGetGbodyByIndex(0);
    VECTOR3 me;
    oapiGetRelativePos(moon, earth, &me);
    VECTOR3 u = me * (1.0 / Norm(me));
    OBJHANDLE leo = Spawn(w, "LEO", "Earth", {6771000, 0, 0}, {0, 0, 7672.6});
    OBJHANDLE lunar = Spawn(w, "LLO", "Moon", {1837400, 0, 0}, {0, 0, 1600});
    OBJHANDLE far = Spawn(w, "Far", "Earth", u * -2e9, {0, 0, 0});
    w.Frame();
    EXPECT_EQ(w.Interface(leo)->GetGravityRef(), earth);
    EXPECT_EQ(w.Interface(lunar)->GetGravityRef(), moon);
    EXPECT_EQ(w.Interface(far)->GetGravityRef(), sun);
    VESSELSTATUS st;
    w.Interface(far)->GetStatus(st);
    EXPECT_EQ(st.rbody, sun);
    VECTOR3 fe;
    w.Interface(far)->GetRelativePos(earth, fe);
    EXPECT_NEAR(Norm(fe), 2e9, 1e3);  // re-expressed, not moved
}

TEST(Bodies, CrossingIntoTheMoonsSphereOfInfluenceKeepsTheTrajectory) {
    World w(Solar(1.0));
    OBJHANDLE earth = oapiGetGbodyByName("Earth"), moon = oapiGetGbodyByName("Moon");
    VECTOR3 me, mv;
    oapiGetRelativePos(moon, earth, &me);
    oapiGetRelativeVel(moon, earth, &mv);
    VECTOR3 u = me * (1.0 / Norm(me));
    // 70000 km short of the Moon (its sphere reaches about 66000 km), closing at 2 km/s.
    OBJHANDLE h = Spawn(w, "X", "Earth", me - u * 7.0e7, mv + u * 2000.0);
    VESSEL* v = w.Interface(h);
    EXPECT_EQ(v->GetGravityRef(), earth);
    VECTOR3 prev;
    v->GetRelativePos(moon, prev);
    bool switched = false;
    for (int i = 0; i < 4000 && !switched; ++i) {
        w.Frame();
        VECTOR3 now, vel;
        v->GetRelativePos(moon, now);
        v->GetRelativeVel(moon, vel);
        EXPECT_LT(Norm(now - prev - vel), 1.0);  // no jump: the step moved it by about v dt
        prev = now;
        switched = v->GetGravityRef() == moon;
    }
    EXPECT_TRUE(switched);
}

TEST(Objects, NamesTypesAndRelativeStates) {
    World w(EarthOnly());
    OBJHANDLE a = Spawn(w, "Alpha", "Earth", {7e6, 0, 0}, {0, 0, 7000});
    OBJHANDLE b = Spawn(w, "Beta", "Earth", {7e6, 100, 0}, {0, 1, 7000});
    EXPECT_EQ(oapiGetObjectByName("Alpha"), a);
    EXPECT_EQ(oapiGetObjectByName("Earth"), oapiGetGbodyByIndex(0));
    EXPECT_EQ(oapiGetObjectByName(nullptr), nullptr);
    EXPECT_EQ(oapiGetObjectType(a), OBJTP_VESSEL);
    EXPECT_EQ(oapiGetObjectType(nullptr), OBJTP_INVALID);
    EXPECT_EQ(oapiGetVesselInterface(oapiGetGbodyByIndex(0)), nullptr);
    char name[4];
    oapiGetObjectName(b, name, sizeof name);
    EXPECT_STREQ(name, "Bet");  // cut to the buffer
    VECTOR3 r, v;
    oapiGetRelativePos(b, a, &r);
    oapiGetRelativeVel(b, a, &v);
    EXPECT_NEAR(r.y, 100.0, 1e-9);  // first minus second
    EXPECT_NEAR(v.y, 1.0, 1e-12);
    w.Interface(a)->GetRelativePos(b, r);
    EXPECT_NEAR(r.y, -100.0, 1e-9);
    EXPECT_DOUBLE_EQ(oapiGetSize(a), 2.0);
    EXPECT_DOUBLE_EQ(oapiGetMass(a), 1500.0);
    EXPECT_EQ(oapiGetFocusObject(), a);
    EXPECT_STREQ(w.Interface(a)->GetClassNameA(), "Probe");
}
