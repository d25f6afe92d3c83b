// The guidance on its own state, without a host: the burn model against the
// engines' profile and the rocket equation, the simplex, the impulsive
// figures against vis-viva, the plan against the fixed-direction burn and its
// own neighbours, and the closed loop flying a stack of this test's own whose
// engines push less than the model believes.
#include <gtest/gtest.h>

#include <cmath>

#include "attitude/orbital_frame.h"
#include "guidance/burn_model.h"
#include "guidance/guidance.h"
#include "guidance/guidance_save.h"
#include "guidance/orbit_target.h"
#include "guidance/simplex.h"
#include "math/vector_ops.h"

namespace {

using namespace guidance;

constexpr double kMu = 3.986004418e14;
constexpr double kRe = 6371000.0;
constexpr double ve = 9.81 * 819.0;
constexpr double kRcsVe = 9.81 * 320.0;
constexpr double kDefaultStack = 279500.0;    // [kg] a Pelmarin and two full tanks
constexpr double kDefaultPropellant = 199000.0;  // [kg] what its engines may burn
const EngineModel kEngines{800.0, kRcsVe, 20.0, 0.1};

BurnPoint Circular(double altitude, double mass) {
    BurnPoint p;
    const double r = kRe + altitude;
    p.r = {r, 0.0, 0.0};
    p.v = {0.0, 0.0, std::sqrt(kMu / r)};
    p.mass = mass;
    return p;
}

double Altitude(double radius) { return (radius - kRe) / 1000.0; }  // [km]

GuidanceState Planned(const Target& t, const BurnPoint& p, double moment, double propellant) {
    GuidanceState s;
    const double imp = ImpulsiveDeltaV(t, p.r, p.v, kMu);
    BeginPlanning(s, t, 0.0, p, moment, 100.0, propellant, imp, kMu, kEngines);
    int frames = 0;
    while (!StepPlanning(s, kPlanEvaluationsPerFrame, kMu, kEngines)) ++frames;
    // Spread: no frame spent more than its share.
    EXPECT_GT(frames, 1);
    return s;
}

// --- the burn model ---

TEST(BurnModel, PhasesLastAsTheRampsAndBurnWhatTheRocketEquationSays) {
    // Far from any body (mu 1): the motion is the thrust's alone.
    BurnPoint p;
    p.r = {1e12, 0.0, 0.0};
    p.v = {0.0, 0.0, 1.0};
    p.mass = 100000.0;
    p.phaseEnd = 50.0;  // the ullage at 50 s
    const SteeringLaw law{0.0, 0.0, 0.0, 0.0};
    const EngineModel smooth{800.0, kRcsVe, 20.0, 0.0};
    BurnPoint q = p;
    Fly(q, law, 1e30, 70.0, 1.0, smooth, 1.0);
    EXPECT_EQ(q.phase, BurnPhase::STARTUP);  // ignition 20 s after the ullage began
    EXPECT_DOUBLE_EQ(q.thrust, 1000.0);
    EXPECT_NEAR(q.mass, 100000.0 - 800.0 * 20.0 / kRcsVe, 1e-6);
    const double full = 70.0 + 35.0 * std::log(111.0);
    Fly(q, law, 1e30, full + 1.0, 1.0, smooth, 1.0);
    EXPECT_EQ(q.phase, BurnPhase::NOMINAL);
    // Start-up: 3 x 35 x (111000 - 1000) / ve burnt.
    const double afterUllage = 100000.0 - 800.0 * 20.0 / kRcsVe;
    EXPECT_NEAR(q.mass, afterUllage - 3.0 * 35.0 * 110000.0 / ve - 333000.0 / ve, 1e-6);
    const double shutdown = full + 100.0;
    const double massAtShutdown = q.mass - 100.0 * 333000.0 / ve + 333000.0 / ve;
    Fly(q, law, shutdown, 1e30, 1.0, smooth, 1.0);
    EXPECT_EQ(q.phase, BurnPhase::DONE);
    EXPECT_NEAR(q.t, shutdown + 70.0 * std::log(111.0), 1e-6);
    EXPECT_NEAR(q.mass, massAtShutdown - ShutdownPropellant(111000.0), 1e-6);
    EXPECT_NEAR(ShutdownPropellant(111000.0), 210.0 * 110000.0 / ve, 1e-9);
    // The accelerometer's change is the rocket equation's of each kind of thruster.
    EXPECT_NEAR(q.deltaV, kRcsVe * std::log(100000.0 / afterUllage) + ve * std::log(afterUllage / q.mass), 1e-6);
    EXPECT_NEAR(q.v.z - 1.0, q.deltaV, 1e-6);
}

TEST(BurnModel, LawPointsAlongTheHorizontalThenTurnsUpAtItsRate) {
    const VECTOR3 r{7e6, 0.0, 0.0}, v{100.0, 0.0, 7500.0};
    const SteeringLaw law{0.0, 0.001, 50.0, 0.0};
    const VECTOR3 a = ThrustDirection(law, r, v, 50.0);
    EXPECT_NEAR(a.x, 0.0, 1e-12);
    EXPECT_NEAR(a.z, 1.0, 1e-12);
    const VECTOR3 b = ThrustDirection(law, r, v, 50.0 + 100.0);
    EXPECT_NEAR(std::atan2(b.x, b.z), 0.1, 1e-12);  // 0.1 rad above the horizontal
}

TEST(BurnModel, AHintOnlySpeedsTheSearchForTheShutdown) {
    // The default stack at full thrust 400 km up, steered along the horizon.
    BurnPoint p = Circular(400e3, kDefaultStack);
    p.phase = BurnPhase::NOMINAL;
    p.thrust = 111000.0;
    const Target t{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    const SteeringLaw law{0.0, 0.0, 0.0, 0.0};
    std::vector<BurnPoint> scratch;
    auto apoapsisMiss = [&](const FlightResult& f) { return ApsidesOf(f.end.r, f.end.v, kMu).apoapsis - t.radius; };
    const FlightResult plain = FlyToTarget(p, law, t, kMu, kEngines, kDefaultPropellant, scratch);
    ASSERT_TRUE(plain.reached);
    EXPECT_LT(std::fabs(apoapsisMiss(plain)), 1.0);
    for (double off : {-30.0, -0.05, 0.05, 30.0}) {
        SCOPED_TRACE(off);
        const FlightResult hinted = FlyToTarget(p, law, t, kMu, kEngines, kDefaultPropellant, scratch,
                                                {plain.shutdownAt - plain.ignition + off, 0.0});
        ASSERT_TRUE(hinted.reached);
        EXPECT_LT(std::fabs(apoapsisMiss(hinted)), 1.0);
        EXPECT_NEAR(hinted.shutdownAt, plain.shutdownAt, 2e-4);
        // Settled after one tail-off: the moment and the propellant carried to
        // the miss's 0 agree with the search's (its flow, 41 kg/s, over 2e-4 s).
        ShutdownHint once{plain.shutdownAt - plain.ignition + off, plain.missRate};
        once.once = true;
        if (std::fabs(off) < 1.0) {
            const FlightResult settled = FlyToTarget(p, law, t, kMu, kEngines, kDefaultPropellant, scratch, once);
            ASSERT_TRUE(settled.reached);
            EXPECT_NEAR(settled.shutdownAt, plain.shutdownAt, 2e-4);
            EXPECT_NEAR(settled.propellant, plain.propellant, 0.01);
        }
    }
}

// --- the simplex ---

TEST(Simplex, FindsTheMinimumOfAValleyByAskAndTell) {
    Simplex s;
    const double x0[2] = {-1.2, 1.0}, step[2] = {0.1, 0.1};
    s.Start(2, x0, step);
    while (!s.Converged(1e-12, 2000)) {
        const double* x = s.Ask();
        s.Tell(100.0 * std::pow(x[1] - x[0] * x[0], 2) + std::pow(1.0 - x[0], 2));
    }
    EXPECT_NEAR(s.Best()[0], 1.0, 1e-3);
    EXPECT_NEAR(s.Best()[1], 1.0, 2e-3);
    EXPECT_LT(s.Evaluations(), 2000);
}

// --- impulsive figures ---

TEST(Impulsive, RaiseLowerAndCircleAgreeWithVisViva) {
    const BurnPoint p = Circular(400e3, 1.0);
    const double r = kRe + 400e3, ra = kRe + 5349.4e3, rp = kRe + 250e3;
    const double vc = std::sqrt(kMu / r);
    EXPECT_NEAR(ImpulsiveDeltaV({TargetKind::APOAPSIS, ra, 1}, p.r, p.v, kMu),
                std::sqrt(kMu * (2.0 / r - 2.0 / (r + ra))) - vc, 1e-6);
    EXPECT_NEAR(ImpulsiveDeltaV({TargetKind::PERIAPSIS, rp, -1}, p.r, p.v, kMu),
                vc - std::sqrt(kMu * (2.0 / r - 2.0 / (r + rp))), 1e-6);
    // An apoapsis below the radius cannot be reached from here.
    EXPECT_TRUE(std::isnan(ImpulsiveDeltaV({TargetKind::APOAPSIS, r - 1000.0, -1}, p.r, p.v, kMu)));
    // At the apoapsis of an ellipse, the circle's speed less the speed there.
    const VECTOR3 rApo{ra, 0.0, 0.0}, vApo{0.0, 0.0, std::sqrt(kMu * (2.0 / ra - 2.0 / (r + ra)))};
    EXPECT_NEAR(ImpulsiveDeltaV({TargetKind::CIRCULAR, ra, 1}, rApo, vApo, kMu), std::sqrt(kMu / ra) - vApo.z, 1e-6);
}

TEST(Impulsive, TimeToEachApsisOfAnEllipse) {
    // From the periapsis of a 400 x 5349.4 km ellipse: half a period to the
    // apoapsis, a whole one to the periapsis again; a quarter period on,
    // the rest of the way by Kepler's equation.
    const double rp = kRe + 400e3, ra = kRe + 5349.4e3, a = 0.5 * (rp + ra);
    const double period = 2.0 * 3.14159265358979323846 * std::sqrt(a * a * a / kMu);
    VECTOR3 r{rp, 0.0, 0.0}, v{0.0, 0.0, std::sqrt(kMu * (2.0 / rp - 1.0 / a))};
    EXPECT_NEAR(TimeToApsis(r, v, kMu, true), period / 2.0, 1e-6);
    EXPECT_NEAR(TimeToApsis(r, v, kMu, false), period, 1e-6);
    ASSERT_TRUE(attitude::PropagateCoast(r, v, kMu, period / 4.0));
    EXPECT_NEAR(TimeToApsis(r, v, kMu, true), period / 4.0, 1e-4);
    EXPECT_NEAR(TimeToApsis(r, v, kMu, false), 3.0 * period / 4.0, 1e-4);
    // An open orbit has no apsis to coast to.
    EXPECT_TRUE(std::isnan(TimeToApsis({rp, 0.0, 0.0}, {0.0, 0.0, 12000.0}, kMu, true)));
}

// --- the plan ---

// This test's own flight of a plan: its law and shutdown, RK4 at 0.5 s.
Apsides FlyPlan(const GuidanceState& s, const BurnPoint& from, double* deltaV) {
    BurnPoint q = from;
    q.phase = BurnPhase::COAST;
    q.phaseEnd = s.ullageStart;
    Fly(q, s.law, s.shutdownAt, 1e30, kMu, kEngines, 0.5);
    *deltaV = q.deltaV;
    return ApsidesOf(q.r, q.v, kMu);
}

TEST(Plan, RaisingTheDefaultStacksApoapsisSteersForLessThanTheFixedDirection) {
    const BurnPoint p = Circular(400e3, kDefaultStack);
    const Target t{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    GuidanceState s = Planned(t, p, 3000.0, kDefaultPropellant);
    ASSERT_EQ(s.stage, GuidanceStage::PLANNED);
    double dv = 0.0;
    const Apsides a = FlyPlan(s, p, &dv);
    EXPECT_NEAR(Altitude(a.apoapsis), 5349.4, 0.05);
    EXPECT_NEAR(dv, s.plannedDeltaV, 0.01);
    EXPECT_NEAR(s.impulsiveDeltaV, 966.0, 0.05);
    // Steered, the loss is about 13 m/s; along one fixed direction it is 34.
    EXPECT_GT(s.plannedDeltaV, 975.0);
    EXPECT_LT(s.plannedDeltaV, 981.0);
    // Centred on the moment: the middle of the burn within a minute of it.
    EXPECT_NEAR(0.5 * (s.ullageStart + 20.0 + s.shutdownAt), 3000.0, 60.0);
    // No neighbour of the plan is cheaper by more than the search's tolerance.
    const double best = PlanCost(s, s.search.Best(), kMu, kEngines, nullptr);
    const double steps[3] = {20.0, 0.01, 5e-5};
    for (int i = 0; i < 3; ++i) {
        for (double sign : {-1.0, 1.0}) {
            double x[3] = {s.search.Best()[0], s.search.Best()[1], s.search.Best()[2]};
            x[i] += sign * steps[i];
            EXPECT_GT(PlanCost(s, x, kMu, kEngines, nullptr), best - 0.05) << "parameter " << i;
        }
    }
}

TEST(Plan, ATargetOutOfThePropellantsReachIsNotPlanned) {
    const BurnPoint p = Circular(400e3, kDefaultStack);
    const Target t{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    GuidanceState s;
    BeginPlanning(s, t, 0.0, p, 3000.0, 100.0, 20000.0, 966.0, kMu, kEngines);
    while (!StepPlanning(s, kPlanEvaluationsPerFrame, kMu, kEngines)) {}
    EXPECT_EQ(s.stage, GuidanceStage::NONE);
}

// --- the save line ---

TEST(SaveText, APlannedBurnComesBackExactlyAndABadLineChangesNothing) {
    const BurnPoint p = Circular(400e3, kDefaultStack);
    GuidanceState s = Planned({TargetKind::APOAPSIS, kRe + 5349.4e3, 1}, p, 3000.0, kDefaultPropellant);
    s.turning = true;
    const std::string line = SaveText(s);
    GuidanceState back;
    ASSERT_TRUE(LoadText(line.c_str(), back));
    EXPECT_EQ(SaveText(back), line);
    EXPECT_EQ(back.stage, GuidanceStage::PLANNED);
    EXPECT_EQ(back.law.pitch, s.law.pitch);
    EXPECT_EQ(back.law.pitchRate, s.law.pitchRate);
    EXPECT_EQ(back.ullageStart, s.ullageStart);
    EXPECT_EQ(back.planFrom.r.x, s.planFrom.r.x);
    EXPECT_TRUE(back.turning);
    // Loaded while planning: the search begins again and ends in a plan.
    GuidanceState planning;
    BeginPlanning(planning, s.target, 0.0, p, 3000.0, 100.0, kDefaultPropellant, s.impulsiveDeltaV, kMu, kEngines);
    GuidanceState resumed;
    ASSERT_TRUE(LoadText(SaveText(planning).c_str(), resumed));
    EXPECT_EQ(resumed.stage, GuidanceStage::PLANNING);
    while (!StepPlanning(resumed, kPlanEvaluationsPerFrame, kMu, kEngines)) {}
    EXPECT_NEAR(resumed.plannedDeltaV, s.plannedDeltaV, 0.01);
    for (const char* bad : {"", "PLANNED", "PLANNED APOAPSIS 1 2 3", "BURNING ORBIT 1", "NONE APOAPSIS 1"}) {
        GuidanceState kept = s;
        EXPECT_FALSE(LoadText(bad, kept)) << bad;
        EXPECT_EQ(SaveText(kept), line);
    }
    std::string withNan = line;
    withNan.replace(withNan.rfind(' '), std::string::npos, " nan");
    EXPECT_FALSE(LoadText(withNan.c_str(), back));
}

// --- the closed loop ---

// A stack flown as the host flies it: the thrust constant through each
// 0.1 s step, the reactor's ramps step by step, the thrust along the law's
// direction given.
struct Stack {
    BurnPoint p;
    double ullageTimer = 20.0;

    void Step(const VECTOR3& dir, double h) {
        double force = 0.0, flow = 0.0;
        switch (p.phase) {
            case BurnPhase::ULLAGE:
                ullageTimer = std::fmax(0.0, ullageTimer - h);
                if (ullageTimer <= 0.0) {
                    p.phase = BurnPhase::STARTUP;
                    p.thrust = 1000.0;
                } else {
                    force = 800.0;
                    flow = 800.0 / kRcsVe;
                }
                break;
            case BurnPhase::STARTUP:
                p.thrust = std::fmin(p.thrust * std::exp(h / 35.0), 111000.0);
                if (p.thrust >= 111000.0) p.phase = BurnPhase::NOMINAL;
                break;
            case BurnPhase::SHUTDOWN:
                p.thrust *= std::exp(-h / 70.0);
                if (p.thrust <= 1000.0) {
                    p.thrust = 0.0;
                    p.phase = BurnPhase::DONE;
                }
                break;
            default: break;
        }
        if (p.phase == BurnPhase::STARTUP || p.phase == BurnPhase::NOMINAL || p.phase == BurnPhase::SHUTDOWN) {
            force += 3.0 * p.thrust;
            flow += 3.0 * p.thrust / ve;
        }
        auto acc = [&](const VECTOR3& r, double m) {
            const double rr = pmath::Length(r);
            return pmath::Scale(-kMu / (rr * rr * rr), r) + pmath::Scale(force / m, dir);
        };
        const double m0 = p.mass, m1 = p.mass - flow * h;
        const VECTOR3 r0 = p.r, v0 = p.v;
        const VECTOR3 a1 = acc(r0, m0);
        const VECTOR3 a2 = acc(r0 + pmath::Scale(h / 2, v0), 0.5 * (m0 + m1));
        const VECTOR3 v2 = v0 + pmath::Scale(h / 2, a1);
        const VECTOR3 a3 = acc(r0 + pmath::Scale(h / 2, v2), 0.5 * (m0 + m1));
        const VECTOR3 v3 = v0 + pmath::Scale(h / 2, a2);
        const VECTOR3 a4 = acc(r0 + pmath::Scale(h, v3), m1);
        const VECTOR3 v4 = v0 + pmath::Scale(h, a3);
        p.r = r0 + pmath::Scale(h / 6, v0 + pmath::Scale(2.0, v2) + pmath::Scale(2.0, v3) + v4);
        p.v = v0 + pmath::Scale(h / 6, a1 + pmath::Scale(2.0, a2) + pmath::Scale(2.0, a3) + a4);
        if (m1 > 0.0 && flow > 0.0) p.deltaV += force / flow * std::log(m0 / m1);
        p.mass = m1;
        p.t += h;
        if (p.phase == BurnPhase::ULLAGE) p.phaseEnd = p.t + ullageTimer;
    }
};

// Flies the plan of s from p with the closed loop: the law re-solved from the
// stack's state, the cut-off on the orbit, the tail-off trimmed. The stack
// points where the law pointed lag seconds before.
// The stack at p coasted to s's ullage, which begins there: s burning.
Stack AtUllage(GuidanceState& s, const BurnPoint& p) {
    Stack st;
    st.p = p;
    attitude::PropagateCoast(st.p.r, st.p.v, kMu, s.ullageStart - p.t);
    st.p.t = s.ullageStart;
    st.p.phase = BurnPhase::ULLAGE;
    st.p.phaseEnd = s.ullageStart + 20.0;
    s.stage = GuidanceStage::BURNING;
    s.nextSolve = st.p.t;
    return st;
}

BurnPoint FlyClosedLoop(GuidanceState& s, BurnPoint p, double lag, double propellant) {
    Stack st = AtUllage(s, p);
    const double m0 = st.p.mass;
    while (st.p.phase != BurnPhase::DONE && st.p.t < s.ullageStart + 5000.0) {
        st.Step(ThrustDirection(s.law, st.p.r, st.p.v, st.p.t - lag), 0.1);
        Resolve(s, st.p, propellant - (m0 - st.p.mass), kMu, kEngines);
        if (ShutdownDue(s, st.p, kMu, kEngines)) {
            st.p.phase = BurnPhase::SHUTDOWN;
            s.shutdownCommanded = true;
            s.nextSolve = st.p.t;
        }
    }
    return st.p;
}

struct LoopCase {
    const char* name;
    double mass, altitude;
    Target target;
    double radialError;  // [m/s] of the true orbit against the planned one
    double lag;          // [s] of the attitude behind the law
};

class ClosedLoop : public ::testing::TestWithParam<LoopCase> {};

TEST_P(ClosedLoop, MeetsTheTargetOffThePlannedOrbitAndLate) {
    const LoopCase& c = GetParam();
    const BurnPoint p = Circular(c.altitude, c.mass);
    GuidanceState s = Planned(c.target, p, 1500.0, c.mass * 0.6);
    ASSERT_EQ(s.stage, GuidanceStage::PLANNED);
    BurnPoint truth = p;
    truth.v = truth.v + pmath::Scale(c.radialError, pmath::Unit(p.r));
    // Open loop, the plan misses by kilometres.
    {
        GuidanceState open = s;
        BurnPoint q = truth;
        q.phaseEnd = s.ullageStart;
        Fly(q, s.law, s.shutdownAt, 1e30, kMu, kEngines, 0.5);
        EXPECT_GT(std::fabs(CutoffQuantity(c.target.kind, ApsidesOf(q.r, q.v, kMu)) - c.target.radius), 1000.0);
    }
    const BurnPoint end = FlyClosedLoop(s, truth, c.lag, c.mass * 0.6);
    ASSERT_EQ(end.phase, BurnPhase::DONE);
    const Apsides a = ApsidesOf(end.r, end.v, kMu);
    EXPECT_NEAR(CutoffQuantity(c.target.kind, a), c.target.radius, 200.0)
        << "apoapsis " << Altitude(a.apoapsis) << " periapsis " << Altitude(a.periapsis);
    // The closed loop costs little more than the plan.
    EXPECT_NEAR(end.deltaV, s.plannedDeltaV, 0.02 * s.plannedDeltaV);
}

TEST(ClosedLoopSteps, TheCutoffFallsOnTheFirstStepThatReachesAndTheTrimIsTheLeastTilt) {
    // The default stack off its planned orbit and late, as above; at every
    // step the cut-off's answer against its own definition (the miss after a
    // tail-off begun now), whatever tests it skipped; at every trim, its tilt
    // meets the target and one a little less does not.
    const BurnPoint p0 = Circular(400e3, kDefaultStack);
    const Target target{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    GuidanceState s = Planned(target, p0, 1500.0, kDefaultStack * 0.6);
    ASSERT_EQ(s.stage, GuidanceStage::PLANNED);
    BurnPoint off = p0;
    off.v = off.v + pmath::Scale(2.0, pmath::Unit(p0.r));
    Stack st = AtUllage(s, off);
    const double m0 = st.p.mass;
    int cutoffs = 0, trims = 0, tilted = 0;
    while (st.p.phase != BurnPhase::DONE && st.p.t < s.ullageStart + 5000.0) {
        st.Step(ThrustDirection(s.law, st.p.r, st.p.v, st.p.t - 1.0), 0.1);
        const bool trim = st.p.phase == BurnPhase::SHUTDOWN && ResolveDue(s, st.p.t);
        Resolve(s, st.p, kDefaultStack * 0.6 - (m0 - st.p.mass), kMu, kEngines);
        if (trim) {
            ++trims;
            SteeringLaw law = s.law;
            if (law.tilt > 0.0) {
                ++tilted;
                EXPECT_LE(ShutdownMiss(st.p, law, target, kMu, kEngines), 0.0) << st.p.t;
                law.tilt -= 1e-7;
                EXPECT_GT(ShutdownMiss(st.p, law, target, kMu, kEngines), 0.0) << st.p.t;
            } else {
                EXPECT_LE(ShutdownMiss(st.p, law, target, kMu, kEngines), 0.0) << st.p.t;
            }
        }
        if (s.shutdownCommanded) continue;
        const bool inWindow = (st.p.phase == BurnPhase::STARTUP || st.p.phase == BurnPhase::NOMINAL) &&
                              st.p.t >= s.shutdownAt - 60.0;
        const bool reaches = inWindow && ShutdownMiss(st.p, s.law, target, kMu, kEngines) >= 0.0;
        const bool due = ShutdownDue(s, st.p, kMu, kEngines);
        ASSERT_EQ(due, reaches) << st.p.t;
        if (due) {
            ++cutoffs;
            st.p.phase = BurnPhase::SHUTDOWN;
            s.shutdownCommanded = true;
            s.nextSolve = st.p.t;
        }
    }
    EXPECT_EQ(cutoffs, 1);
    // The tail-off of 70 s x ln 111, trimmed each second; the cut-off's step overshoots.
    EXPECT_NEAR(trims, 330, 2);
    EXPECT_GT(tilted, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Targets, ClosedLoop,
    ::testing::Values(LoopCase{"raise", kDefaultStack, 400e3, {TargetKind::APOAPSIS, kRe + 5349.4e3, 1}, 2.0, 1.0},
                      LoopCase{"lower", 96700.0, 400e3, {TargetKind::PERIAPSIS, kRe + 250e3, -1}, -2.0, 1.0}),
    [](const ::testing::TestParamInfo<LoopCase>& i) { return std::string(i.param.name); });

}  // namespace
