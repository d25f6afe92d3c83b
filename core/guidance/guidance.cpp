#include "guidance.h"

#include <cmath>
#include <limits>

#include "attitude/orbital_frame.h"
#include "math/vector_ops.h"
#include "propulsion/burn_timing.h"

namespace guidance {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Penalties of the plan's cost [kg]: a circle's apoapsis and periapsis 1 km
// apart cost as much as 100 kg of propellant; the burn's middle 100 s from
// the moment 1 kg (so that where the orbit gives no reason, the burn stays
// on the moment); an ullage before the earliest 1000 kg per s^2.
constexpr double kShapeWeight = 100.0;   // [kg/km^2]
constexpr double kMomentWeight = 1e-4;  // [kg/s^2]
constexpr double kEarlyWeight = 1e3;    // [kg/s^2]
constexpr double kMissed = 1e9;         // [kg] a candidate that cannot reach the target
// The search stops when its values lie within this of each other [kg].
constexpr double kCostTolerance = 0.02;
// Largest tilt of the law the tail-off's trim takes [rad].
constexpr double kMaxTrim = 0.6;

double Shape(const Target& t, const Apsides& a) {
    const double km = ShapeMiss(t.kind, a) / 1000.0;
    return kShapeWeight * km * km;
}

double OrbitRate(const VECTOR3& r, const VECTOR3& v) { return pmath::Length(attitude::OrbitalFrameRate(r, v)); }

}  // namespace

void BeginPlanning(GuidanceState& s, const Target& target, double epochMjd, const BurnPoint& p, double moment,
                   double earliestUllage, double propellant, double impulsiveDeltaV, double, const EngineModel&) {
    s.stage = GuidanceStage::PLANNING;
    s.target = target;
    s.epochMjd = epochMjd;
    s.moment = moment;
    s.earliestUllage = earliestUllage;
    s.planFrom = p;
    s.planFrom.phase = BurnPhase::COAST;
    s.propellant = propellant;
    s.impulsiveDeltaV = impulsiveDeltaV;
    s.measuredDeltaV = 0.0;
    s.shutdownCommanded = false;
    s.turning = false;
    RestartPlanning(s);
}

void RestartPlanning(GuidanceState& s) {
    // First guess: the ullage that centres the commanded burn of the
    // impulsive change on the moment, thrust along or against the motion,
    // the law turning at a third of the orbit's rate.
    const BurnPoint& p = s.planFrom;
    const double lead = propulsion::UllageToHalfDeltaV(s.impulsiveDeltaV, p.mass);
    const double w = OrbitRate(p.r, p.v);
    const double x0[3] = {std::fmax(s.moment - lead, s.earliestUllage), s.target.sense > 0 ? 0.0 : kPi, w / 3.0};
    const double step[3] = {60.0, 0.05, w / 3.0};
    s.law = {x0[1], x0[2], s.moment, 0.0};
    s.search.Start(3, x0, step);
}

double PlanCost(GuidanceState& s, const double* x, double mu, const EngineModel& m, FlightResult* flight) {
    BurnPoint q = s.planFrom;
    q.phase = BurnPhase::COAST;
    q.phaseEnd = std::fmax(x[0], q.t);
    const SteeringLaw law{x[1], x[2], s.moment, 0.0};
    const FlightResult f = FlyToTarget(q, law, s.target, mu, m, s.propellant, s.scratch);
    if (flight) *flight = f;
    const double early = std::fmax(0.0, s.earliestUllage - x[0]);
    if (!f.reached) return kMissed + kEarlyWeight * early * early;
    const double middle = 0.5 * (f.ignition + f.shutdownAt) - s.moment;
    return f.propellant + Shape(s.target, f.apsides) + kMomentWeight * middle * middle + kEarlyWeight * early * early;
}

bool StepPlanning(GuidanceState& s, int evaluations, double mu, const EngineModel& m) {
    if (s.stage != GuidanceStage::PLANNING) return true;
    for (int i = 0; i < evaluations; ++i) {
        if (s.search.Converged(kCostTolerance, kPlanEvaluations)) break;
        s.search.Tell(PlanCost(s, s.search.Ask(), mu, m, nullptr));
    }
    if (!s.search.Converged(kCostTolerance, kPlanEvaluations)) return false;
    const double* x = s.search.Best();
    FlightResult f;
    const double cost = PlanCost(s, x, mu, m, &f);
    if (!(cost < kMissed) || !f.reached) {
        s.stage = GuidanceStage::NONE;
        return true;
    }
    s.ullageStart = std::fmax(x[0], s.planFrom.t);
    s.law = {x[1], x[2], s.moment, 0.0};
    s.shutdownAt = f.shutdownAt;
    s.plannedDeltaV = f.end.deltaV;
    s.burnTime = f.end.t - f.ignition;
    s.predicted = f.apsides;
    s.stage = GuidanceStage::PLANNED;
    return true;
}

bool ResolveDue(const GuidanceState& s, double t) {
    return s.stage == GuidanceStage::BURNING && !(t < s.nextSolve - kTimeSlack);
}

void Resolve(GuidanceState& s, const BurnPoint& p, double propellant, double mu, const EngineModel& m) {
    if (!ResolveDue(s, p.t)) return;
    if (p.phase == BurnPhase::SHUTDOWN) {
        s.nextSolve = p.t + kTrimInterval;
        // Tilting the thrust off the law gives less of what it is for: the
        // overshoot left by the cut-off's step is given away by the tilt that
        // meets the target, found anew each time by bisection (so a tilt
        // that proves too much is taken back).
        SteeringLaw law = s.law;
        auto missAt = [&](double tilt) {
            law.tilt = tilt;
            return ShutdownMiss(p, law, s.target, mu, m);
        };
        double tilt = 0.0;
        if (missAt(0.0) > 0.0) {
            double lo = 0.0, hi = kMaxTrim;
            if (missAt(hi) > 0.0) {
                tilt = hi;
            } else {
                for (int i = 0; i < 24; ++i) {
                    const double mid = 0.5 * (lo + hi);
                    (missAt(mid) > 0.0 ? lo : hi) = mid;
                }
                tilt = hi;
            }
        }
        s.law.tilt = tilt;
        BurnPoint end = p;
        Fly(end, s.law, p.t, kInf, mu, m, 10.0);
        s.predicted = ApsidesOf(end.r, end.v, mu);
        return;
    }
    s.nextSolve = p.t + kResolveInterval;
    if (s.shutdownCommanded) return;
    // The law from here on, warm-started from the one in force.
    const double w = OrbitRate(p.r, p.v);
    auto cost = [&](const double* x, FlightResult* out) {
        const SteeringLaw law{x[0], x[1], s.law.tRef, 0.0};
        const FlightResult f = FlyToTarget(p, law, s.target, mu, m, propellant, s.scratch);
        if (out) *out = f;
        return f.reached ? f.propellant + Shape(s.target, f.apsides) : kMissed;
    };
    Simplex search;
    const double x0[2] = {s.law.pitch, s.law.pitchRate};
    const double step[2] = {0.01, 0.05 * w};
    search.Start(2, x0, step);
    while (!search.Converged(kCostTolerance, kResolveEvaluations)) search.Tell(cost(search.Ask(), nullptr));
    FlightResult f;
    if (cost(search.Best(), &f) >= kMissed) return;  // keep the law in force
    s.law = {search.Best()[0], search.Best()[1], s.law.tRef, 0.0};
    s.shutdownAt = f.shutdownAt;
    s.predicted = f.apsides;
}

bool ShutdownDue(const GuidanceState& s, const BurnPoint& p, double mu, const EngineModel& m) {
    if (p.phase != BurnPhase::STARTUP && p.phase != BurnPhase::NOMINAL) return false;
    // Far from the predicted moment the tail-off is not flown every step.
    if (p.t < s.shutdownAt - 60.0) return false;
    return ShutdownMiss(p, s.law, s.target, mu, m) >= 0.0;
}

}  // namespace guidance
