// The integrator judged by the motion it produces: the accelerometer against
// the velocity change, free spin against its invariants, long frames against
// the orbit, values that would poison the state, and topology changes asked
// for from inside the step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>

#include "fixtures.h"
#include "internal.h"

using namespace host;
using namespace hosttest;

namespace {

std::string Fmt(double x) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3g", x);
    return buf;
}

int CountLog(const World& w, const std::string& part) {
    int n = 0;
    for (const std::string& l : w.Log()) n += l.find(part) != std::string::npos;
    return n;
}

// A rocket that loses nine tenths of its mass in 27 s: 100 kg dry, 900 kg of
// propellant, 1e5 N at 3000 m/s (33.3 kg/s). Each frame of 1 s or 10 s loses
// a large share of the mass, where a first-order readout goes wrong.
void HeavyBurner(VESSEL* v) {
    v->SetEmptyMass(100);
    v->SetPMI({1, 1, 1});
    PROPELLANT_HANDLE tank = v->CreatePropellantResource(900);
    THRUSTER_HANDLE th = v->CreateThruster({0, 0, 0}, {0, 0, 1}, 1e5, tank, 3000);
    v->CreateThrusterGroup(&th, 1, THGROUP_MAIN);
}

}  // namespace

// The accelerometer reads what the motion shows: in deep space the velocity
// change is all non-gravitational, and it follows the rocket equation.
TEST(Accelerometer, ReadsTheVelocityChangeOfTheMotionAtEveryStep) {
    for (double step : {0.1, 1.0, 10.0}) {
        SCOPED_TRACE(step);
        World w(DeepSpace(step));
        Register(w);
        OBJHANDLE h = SpawnFarOut(w, "B", HeavyBurner);
        VESSEL* v = w.Interface(h);
        VECTOR3 v0;
        v->GetGlobalVel(v0);
        v->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);
        w.RunUntil(40.0);  // burns out at 27 s
        ASSERT_EQ(v->GetFuelMass(), 0.0);
        VECTOR3 v1;
        v->GetGlobalVel(v1);
        const double motion = Norm(v1 - v0);
        EXPECT_NEAR(w.NonGravDeltaV(h) / motion, 1.0, 1e-7);
        EXPECT_NEAR(Norm(w.NonGravDeltaVVector(h) - (v1 - v0)) / motion, 0.0, 1e-7);
        const double rocket = 3000.0 * std::log(10.0);
        {
            EXPECT_NEAR(motion / rocket, 1.0, 1e-7);
        }
        RecordProperty("readout_minus_motion_at_" + Fmt(step) + "s", Fmt(w.NonGravDeltaV(h) - motion));
        RecordProperty("motion_minus_rocket_at_" + Fmt(step) + "s", Fmt(motion - rocket));
    }
    SetScript({});
}

// Torque-free rotation about an axis that is not principal: the angular
// momentum in global axes (R I w) and the energy (w.I w / 2) stay, whatever
// the frame step. In LEO at 0.1, 1 and 10 s frames (time acceleration 1, 10,
// 100), spinning at 0.5 rad/s.
TEST(Spin, FreeRotationKeepsMomentumAndEnergyAtLongFrames) {
    for (double accel : {1.0, 10.0, 100.0}) {
        SCOPED_TRACE(accel);
        WorldConfig cfg = EarthOnly(0.1);
        cfg.timeAcceleration = accel;
        World w(cfg);
        Register(w);
        Script sc;
        sc.setup = [](VESSEL* v) {
            v->SetEmptyMass(1000);
            v->SetPMI({1, 2, 3});
        };
        SetScript(sc);
        VesselSpawn s;
        s.name = "S";
        s.className = "Scripted";
        CircularOrbit(kEarthGM, kEarthR, 400e3, s.rpos, s.rvel);
        s.vrot = {0.3, 0.2, 0.35};
        OBJHANDLE h = w.CreateVessel(s);
        VESSEL* v = w.Interface(h);
        const VECTOR3 I{1000, 2000, 3000};
        auto state = [&](VECTOR3& L, double& E) {
            VECTOR3 om;
            v->GetAngularVel(om);
            MATRIX3 R;
            v->GetRotationMatrix(R);
            L = Mul(R, VECTOR3{I.x * om.x, I.y * om.y, I.z * om.z});
            E = 0.5 * (I.x * om.x * om.x + I.y * om.y * om.y + I.z * om.z * om.z);
        };
        VECTOR3 L0, L1;
        double E0, E1;
        state(L0, E0);
        w.RunUntil(2000.0);
        state(L1, E1);
        const double dL = Norm(L1 - L0) / Norm(L0), dE = std::fabs(E1 - E0) / E0;
        EXPECT_LT(dL, 1e-5);
        EXPECT_LT(dE, 1e-5);
        RecordProperty("momentum_error_at_" + Fmt(0.1 * accel) + "s", Fmt(dL));
        RecordProperty("energy_error_at_" + Fmt(0.1 * accel) + "s", Fmt(dE));
    }
    SetScript({});
}

// Time acceleration: a factor above the maximum is capped with one log line,
// and at the maximum a LEO orbit keeps its energy over 30 orbits, although a
// frame then takes far more than a thousand substeps.
TEST(TimeAcceleration, CappedAtTheMaximumWhereTheOrbitStillHolds) {
    World w(EarthOnly(0.1));
    VesselSpawn s;
    s.name = "P";
    s.className = "Probe";
    CircularOrbit(kEarthGM, kEarthR, 400e3, s.rpos, s.rvel);
    OBJHANDLE h = w.CreateVessel(s);
    w.SetTimeAcceleration(1e6);
    EXPECT_EQ(w.TimeAcceleration(), kMaxTimeAcceleration);
    oapiSetTimeAcceleration(1e9);
    EXPECT_EQ(w.TimeAcceleration(), kMaxTimeAcceleration);
    EXPECT_EQ(CountLog(w, "above the maximum"), 1);
    const double r0 = kEarthR + 400e3;
    const double e0 = -kEarthGM / (2 * r0);
    const double period = 2 * M_PI * std::sqrt(r0 * r0 * r0 / kEarthGM);
    w.RunUntil(30 * period);
    EXPECT_GE(w.FrameCount(), 16);
    VESSELSTATUS st;
    w.Interface(h)->GetStatus(st);
    const double rr = Norm(st.rpos), vv = Norm(st.rvel);
    const double dE = std::fabs((0.5 * vv * vv - kEarthGM / rr - e0) / e0);
    EXPECT_LT(dE, 1e-9);
    RecordProperty("energy_error_30_orbits_at_max", Fmt(dE));
}

// A spin fast enough to need more substeps than the cap is told in the log,
// once, naming the vessel.
TEST(TimeAcceleration, SubstepsBeyondTheCapAreLoggedOnce) {
    WorldConfig cfg = DeepSpace(0.1);
    cfg.timeAcceleration = kMaxTimeAcceleration;
    World w(cfg);
    VesselSpawn s;
    s.name = "Whirl";
    s.className = "Probe";
    s.refBody = "Dust";
    s.rpos = {1e12, 0, 0};
    s.vrot = {0, 0, 90};  // 90 rad/s: 1e4 s x 90 / 0.05 = 1.8e7 substeps wanted, 1e5 taken
    w.CreateVessel(s);
    w.RunFrames(2);
    EXPECT_EQ(CountLog(w, "Flight of Whirl needs"), 1);
}

// Values the host cannot fly with are refused where they enter: one log line
// per vessel and operation, the previous value kept, nothing non-finite in
// the state or the saved scenario.
TEST(Interface, AbsurdValuesAreRefusedAndLoggedOnce) {
    World w(EarthOnly(0.1));
    VesselSpawn s;
    s.name = "P";
    s.className = "Probe";
    CircularOrbit(kEarthGM, kEarthR, 400e3, s.rpos, s.rvel);
    s.vrot = {0, 0.01, 0};
    OBJHANDLE h = w.CreateVessel(s);
    VESSEL* v = w.Interface(h);
    const double inf = INFINITY, nan = std::nan("");
    v->SetAngularVel({1e200, 0, 0});
    v->SetAngularVel({0, nan, 0});
    v->SetEmptyMass(1e300);
    v->SetEmptyMass(-1);
    v->SetPMI({inf, 1, 1});
    v->SetSize(nan);
    v->ShiftCentreOfMass({0, 0, 1e200});
    v->SetGlobalOrientation({nan, 0, 0});
    THRUSTER_HANDLE main = v->GetGroupThruster(THGROUP_MAIN, 0);
    v->SetThrusterLevel(main, 0.25);
    v->SetThrusterLevel(main, nan);
    EXPECT_EQ(v->GetThrusterLevel(main), 0.25);
    oapiSetTimeAcceleration(inf);
    oapiSetTimeAcceleration(nan);
    EXPECT_EQ(w.TimeAcceleration(), 1.0);

    VECTOR3 om;
    v->GetAngularVel(om);
    EXPECT_NEAR(om.y, 0.01, 1e-12);
    EXPECT_EQ(v->GetEmptyMass(), 1000.0);
    EXPECT_EQ(CountLog(w, "SetAngularVel of P refused"), 1);
    EXPECT_EQ(CountLog(w, "SetEmptyMass of P refused"), 1);
    for (const char* op : {"SetPMI", "SetSize", "ShiftCentreOfMass", "SetGlobalOrientation", "SetThrusterLevel"})
        EXPECT_EQ(CountLog(w, std::string(op) + " of P refused"), 1) << op;
    EXPECT_EQ(CountLog(w, "oapiSetTimeAcceleration refused"), 1);

    w.RunFrames(10);
    VECTOR3 p, u;
    v->GetGlobalPos(p);
    v->GetGlobalVel(u);
    EXPECT_TRUE(std::isfinite(Norm(p)) && std::isfinite(Norm(u)));
    const std::string saved = w.SaveScenarioText();
    EXPECT_EQ(saved.find("nan"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("inf"), std::string::npos) << saved;
}

// The quick test after a frame clears an ordinary flight and never a vessel
// whose own values a scenario could not hold (nor any near those limits).
TEST(Interface, QuickMotionTestClearsOrdinaryFlightOnly) {
    struct Case {
        const char* what;
        VECTOR3 rpos, rvel;  // relative to the Earth
        std::function<void(World&, VESSEL*)> change;
        bool within;
    } cases[] = {
        {"low orbit", {kEarthR + 4e5, 0, 0}, {0, 0, 7670}, [](World&, VESSEL*) {}, true},
        {"spinning fast", {kEarthR + 4e5, 0, 0}, {0, 0, 7670},
         [](World&, VESSEL* v) { v->SetAngularVel({0, 900, 0}); }, true},
        {"beyond the distance", {1.1e15, 0, 0}, {0, 0, 0}, [](World&, VESSEL*) {}, false},
        {"at the speed of light", {kEarthR + 4e5, 0, 0}, {0, 0, 299792458.0}, [](World&, VESSEL*) {}, false},
        {"spinning at the limit", {kEarthR + 4e5, 0, 0}, {0, 0, 7670},
         [](World&, VESSEL* v) { v->SetAngularVel({0, 1000, 0}); }, false},
        {"velocity not finite", {kEarthR + 4e5, 0, 0}, {0, 0, 7670},
         [](World& w, VESSEL*) { w.impl().stacks[0]->rvel.x = std::nan(""); }, false},
        {"mass not finite", {kEarthR + 4e5, 0, 0}, {0, 0, 7670},
         [](World&, VESSEL* v) { v->GetPropellantHandleByIndex(0)->mass = std::nan(""); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        World w(EarthOnly(0.1));
        VesselSpawn s;
        s.name = "P";
        s.className = "Probe";
        s.rpos = c.rpos;
        s.rvel = c.rvel;
        VESSEL* v = w.Interface(w.CreateVessel(s));
        c.change(w, v);
        EXPECT_EQ(w.MotionsWithinScenario(), c.within);
    }
}

namespace {
// Forces a non-finite state from inside the step, past every interface
// check: the coefficient is finite, but so large that the velocity overflows.
void Overflowing(VESSEL*, double, double, double, void*, double* cl, double* cm, double* cd) {
    *cl = 1e305;
    *cm = 0;
    *cd = 1e305;
}
}  // namespace

// If the integration ever produces a non-finite state the run stops with an
// error naming the vessel, and the last finite state is kept.
TEST(Interface, NonFiniteIntegrationStopsTheRunNamingTheVessel) {
    World w(EarthOnly(0.1));
    Register(w);
    Script sc;
    sc.setup = [](VESSEL* v) { v->CreateAirfoil3(LIFT_VERTICAL, {0, 0, 0}, &Overflowing, nullptr, 1, 1e300, 1); };
    SetScript(sc);
    VesselSpawn s;
    s.name = "Overflow";
    s.className = "Scripted";
    s.rpos = {kEarthR + 10000, 0, 0};
    s.rvel = {0, 0, 200};
    OBJHANDLE h = w.CreateVessel(s);
    try {
        w.Frame();
        ADD_FAILURE() << "the frame went on";
    } catch (const HostError& e) {
        EXPECT_NE(std::string(e.what()).find("Overflow"), std::string::npos) << e.what();
    }
    VECTOR3 p;
    w.Interface(h)->GetGlobalPos(p);
    EXPECT_TRUE(std::isfinite(Norm(p)));
    EXPECT_EQ(w.SaveScenarioText().find("nan"), std::string::npos);
    SetScript({});
}

namespace {
OBJHANDLE g_dockTarget;
int g_dockResult = -1;
bool g_undock;
void DockingAirfoil(VESSEL* v, double, double, double, void*, double* cl, double* cm, double* cd) {
    *cl = *cm = *cd = 0;
    if (g_undock) {
        g_undock = false;
        v->Undock(0);
    } else if (g_dockTarget) {
        g_dockResult = v->Dock(g_dockTarget, 0, 0, 0);
        g_dockTarget = nullptr;
    }
}
}  // namespace

// Docking and undocking asked for from a coefficient function, inside the
// physics step, happen when the step is over (under AddressSanitizer the
// immediate join was a use after free of the stack being integrated).
TEST(Topology, DockingFromInsideTheStepWaitsForItsEnd) {
    World w(EarthOnly(0.1));
    Register(w);
    std::vector<std::string> calls;
    Script sc;
    sc.setup = [](VESSEL* v) {
        v->SetEmptyMass(1000);
        v->CreateDock({0, 0, 2}, {0, 0, 1}, {0, 1, 0});
        v->CreateAirfoil3(LIFT_VERTICAL, {0, 0, 0}, &DockingAirfoil, nullptr, 1, 1, 1);
    };
    sc.calls = &calls;
    SetScript(sc);
    VesselSpawn a;
    a.name = "A";
    a.className = "Scripted";
    a.rpos = {kEarthR + 10000, 0, 0};
    a.rvel = {0, 0, 200};
    VesselSpawn b = a;
    b.name = "B";
    b.rpos.y += 10;
    OBJHANDLE ha = w.CreateVessel(a);
    OBJHANDLE hb = w.CreateVessel(b);
    g_dockTarget = hb;
    w.Frame();
    EXPECT_EQ(g_dockResult, 0);
    EXPECT_EQ(w.Interface(ha)->GetDockStatus(w.Interface(ha)->GetDockHandle(0)), hb);
    EXPECT_EQ(w.Superstructure(ha).size(), 2u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clbkDockEvent A 0 mate"), 1);
    w.Frame();  // flies as one body
    g_undock = true;
    w.Frame();
    EXPECT_EQ(w.Interface(ha)->GetDockStatus(w.Interface(ha)->GetDockHandle(0)), nullptr);
    EXPECT_EQ(w.Superstructure(ha).size(), 1u);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clbkDockEvent B 0 none"), 1);
    w.RunFrames(3);
    SetScript({});
}
