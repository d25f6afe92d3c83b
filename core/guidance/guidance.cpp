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
// Longest the cut-off's test is skipped [s].
constexpr double kCutoffSkipLimit = 10.0;
// Largest tilt of the law the tail-off's trim takes [rad].
constexpr double kMaxTrim = 0.6;
// The trim's tilt is found to within this [rad].
constexpr double kTrimResolution = kMaxTrim / (1 << 24);

double Shape(const Target& t, const Apsides& a) {
    const double km = ShapeMiss(t.kind, a) / 1000.0;
    return kShapeWeight * km * km;
}

double OrbitRate(const VECTOR3& r, const VECTOR3& v) { return pmath::Length(attitude::OrbitalFrameRate(r, v)); }

// A quantity of two parameters from its values at a point and its
// neighbours one step away along each axis, back along each and at (1, 1):
// the quadratic through those known, for the least of the cost and to
// foresee where a flight shuts down.
struct Quadratic {
    enum { kCentre, kU, kV, kBackU, kBackV, kUV, kPoints };
    double value[kPoints] = {};
    bool known[kPoints] = {};

    void Set(int at, double x) {
        value[at] = x;
        known[at] = true;
    }
    void Clear() {
        for (bool& k : known) k = false;
    }
    // The slopes and curvatures [per step]; 0 where not known.
    void Shape(double g[2], double& h11, double& h22, double& h12) const {
        const double c = value[kCentre];
        auto axis = [&](int ahead, int back, double& slope, double& curve) {
            slope = curve = 0.0;
            if (known[ahead] && known[back]) {
                slope = 0.5 * (value[ahead] - value[back]);
                curve = value[ahead] - 2.0 * c + value[back];
            } else if (known[ahead]) {
                slope = value[ahead] - c;
            }
        };
        axis(kU, kBackU, g[0], h11);
        axis(kV, kBackV, g[1], h22);
        h12 = known[kUV] && known[kU] && known[kV] ? value[kUV] - value[kU] - value[kV] + c : 0.0;
    }
    double At(double u, double v) const {
        double g[2], h11, h22, h12;
        Shape(g, h11, h22, h12);
        return value[kCentre] + g[0] * u + g[1] * v + 0.5 * (h11 * u * u + h22 * v * v) + h12 * u * v;
    }
};

// Newton's step u (in steps) to the least of the quadratic of slope g and
// curvature h; false when it is not a bowl.
bool NewtonStep(const double g[2], double h11, double h22, double h12, double u[2]) {
    const double det = h11 * h22 - h12 * h12;
    if (!(h11 > 0.0 && det > 0.0)) return false;
    u[0] = -(h22 * g[0] - h12 * g[1]) / det;
    u[1] = -(h11 * g[1] - h12 * g[0]) / det;
    return true;
}

// What the step u gains on that quadratic [kg].
double Gain(const double g[2], double h11, double h22, double h12, const double u[2]) {
    return -(g[0] * u[0] + g[1] * u[1]) - 0.5 * (h11 * u[0] * u[0] + 2.0 * h12 * u[0] * u[1] + h22 * u[1] * u[1]);
}

// The least of a smooth cost of two parameters near x0, by Newton's steps on
// the quadratic through the cost at x0 and its neighbours step[i] away: the
// law moves little between two re-solves, so that one step mostly meets the
// least to well within the simplex's tolerance. First, as the simplex would,
// x0 and one neighbour along each axis: if their costs lie within the
// tolerance, the best of them. The quadratic is fitted anew at every
// re-solve from flights alone, so that a burn resumed from its save re-solves
// as the one flown straight through does. Each flight's shutdown is sought where the
// last one's was, the step's where the quadratic through them foresees it.
// x, f: the least found and its flight; false when a neighbour cannot reach
// the target.
template <class Cost>
bool NewtonSteps(Cost& cost, const double* x0, const double* step, ShutdownHint hint, double* x, FlightResult& f) {
    constexpr int kSteps = 4;
    constexpr double kTrust = 2.0;  // the longest step, in neighbours' steps
    double centre[2] = {x0[0], x0[1]};
    Quadratic c, when;  // the cost, and the shutdown after the ignition
    FlightResult trial;
    double best = kMissed;
    bool bestExact = false;  // its flight searched to the search's own 1 m
    // The cost at centre + (u, v) steps; a neighbour's flight settles after
    // one tail-off (ShutdownHint::once), the centre's and a step's search on.
    auto fly = [&](double u, double v, bool exact) {
        const double y[2] = {centre[0] + u * step[0], centre[1] + v * step[1]};
        hint.once = !exact;
        const double value = cost(y, &trial, hint);
        if (value < best) {
            best = value;
            bestExact = exact;
            f = trial;
            x[0] = y[0];
            x[1] = y[1];
        }
        return value;
    };
    auto at = [&](int point, double u, double v) {
        const double value = fly(u, v, point == Quadratic::kCentre);
        if (!(value < kMissed)) return false;
        hint = HintOf(trial);
        when.Set(point, hint.afterIgnition);
        c.Set(point, value);
        return true;
    };
    // The least found, its flight searched on if it settled at once.
    auto done = [&]() {
        if (!bestExact) {
            centre[0] = x[0];
            centre[1] = x[1];
            hint = HintOf(f);
            best = kMissed;
            if (!(fly(0.0, 0.0, true) < kMissed)) return false;
        }
        return true;
    };
    // The centre (flown unless known) and a neighbour along each axis, as
    // the simplex begins.
    auto begin = [&](bool centreKnown) {
        c.Clear();
        when.Clear();
        if (centreKnown) {
            c.Set(Quadratic::kCentre, best);
            when.Set(Quadratic::kCentre, HintOf(f).afterIgnition);
        } else if (!at(Quadratic::kCentre, 0.0, 0.0)) {
            return false;
        }
        return at(Quadratic::kU, 1.0, 0.0) && at(Quadratic::kV, 0.0, 1.0);
    };
    if (!begin(false)) return false;
    const double* v = c.value;
    if (std::fmax(v[0], std::fmax(v[1], v[2])) - std::fmin(v[0], std::fmin(v[1], v[2])) <= kCostTolerance) return done();
    for (int k = 0; k < kSteps; ++k) {
        if (!at(Quadratic::kBackU, -1.0, 0.0) || !at(Quadratic::kBackV, 0.0, -1.0) || !at(Quadratic::kUV, 1.0, 1.0)) {
            return false;
        }
        double g[2], h11, h22, h12;
        c.Shape(g, h11, h22, h12);
        double u[2];
        if (!NewtonStep(g, h11, h22, h12, u)) {  // not a bowl: downhill
            const double norm = std::sqrt(g[0] * g[0] + g[1] * g[1]);
            if (!(norm > 0.0)) return done();
            u[0] = -kTrust * g[0] / norm;
            u[1] = -kTrust * g[1] / norm;
        }
        const double longest = std::fmax(std::fabs(u[0]), std::fabs(u[1]));
        if (longest > kTrust) {
            u[0] *= kTrust / longest;
            u[1] *= kTrust / longest;
        }
        const double gain = Gain(g, h11, h22, h12, u);
        if (!(gain > kCostTolerance)) return done();
        hint.afterIgnition = when.At(u[0], u[1]);
        const double value = fly(u[0], u[1], true);
        // Within the neighbours the quadratic holds: that step is the least.
        if (longest <= 1.0 || k == kSteps - 1) return done();
        // Far: a new quadratic about the best point.
        if (!(value < kMissed)) return false;
        centre[0] = x[0];
        centre[1] = x[1];
        hint = HintOf(f);
        if (!bestExact) {
            best = kMissed;
            if (!begin(false)) return false;
        } else if (!begin(true)) {
            return false;
        }
    }
    return done();
}

// Tilting the thrust off the law gives less of what it is for: the
// overshoot left by the cut-off's step is given away by the least tilt that
// meets the target, found anew each time (so a tilt that proves too much is
// taken back) to kTrimResolution, by the secant from the last trim's tilt
// kept inside its bracket by bisection. end: the tail-off flown with it.
double TrimTilt(const GuidanceState& s, const BurnPoint& p, double mu, const EngineModel& m, BurnPoint& end) {
    SteeringLaw law = s.law;
    auto missAt = [&](double tilt, BurnPoint& e) {
        law.tilt = tilt;
        e = p;
        Fly(e, law, e.t, kInf, mu, m, 10.0);
        return s.target.sense * (CutoffQuantity(s.target.kind, ApsidesOf(e.r, e.v, mu)) - s.target.radius);
    };
    const double f0 = missAt(0.0, end);
    if (!(f0 > 0.0)) return 0.0;
    // lo overshoots, hi does not (once known).
    double lo = 0.0, hi = kMaxTrim, fHi = 0.0;
    bool hiKnown = false;
    double x = s.law.tilt > 0.0 && s.law.tilt < kMaxTrim ? s.law.tilt : kMaxTrim;
    double xPrev = 0.0, fPrev = f0;
    BurnPoint trial;
    for (int i = 0; i < 60; ++i) {
        const double f = missAt(x, trial);
        if (f > 0.0) {
            lo = x;
        } else {
            hi = x;
            fHi = f;
            hiKnown = true;
            end = trial;
        }
        if (!hiKnown && x >= kMaxTrim) {  // the most tilt still overshoots
            end = trial;
            return kMaxTrim;
        }
        const double slope = (f - fPrev) / (x - xPrev);
        // Done when hi lies within the resolution of where the miss is 0.
        if (hiKnown && (hi - lo <= kTrimResolution || (slope < 0.0 && fHi >= slope * kTrimResolution))) break;
        double next = slope < 0.0 ? x - f / slope : 0.5 * (lo + hi);
        // From the overshoot's side, aim just past the root, so that the
        // search ends on the side that does not overshoot.
        if (f > 0.0 && slope < 0.0) next += 0.5 * kTrimResolution;
        if (!(next > lo && next < hi)) next = hiKnown ? 0.5 * (lo + hi) : kMaxTrim;
        xPrev = x;
        fPrev = f;
        x = next;
    }
    if (!hiKnown) end = trial;
    return hi;
}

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
    s.hint = {};
}

double PlanCost(GuidanceState& s, const double* x, double mu, const EngineModel& m, FlightResult* flight) {
    BurnPoint q = s.planFrom;
    q.phase = BurnPhase::COAST;
    q.phaseEnd = std::fmax(x[0], q.t);
    const SteeringLaw law{x[1], x[2], s.moment, 0.0};
    const FlightResult f = FlyToTarget(q, law, s.target, mu, m, s.propellant, s.scratch, s.hint);
    if (f.reached) s.hint = HintOf(f);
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
        BurnPoint end;
        const double tilt = TrimTilt(s, p, mu, m, end);
        s.law.tilt = tilt;
        s.predicted = ApsidesOf(end.r, end.v, mu);
        return;
    }
    s.nextSolve = p.t + kResolveInterval;
    if (s.shutdownCommanded) return;
    // The law from here on, warm-started from the one in force, each flight's
    // shutdown sought from where the last one found it.
    const double w = OrbitRate(p.r, p.v);
    const double ignition = p.phase == BurnPhase::ULLAGE ? p.phaseEnd : p.t;
    const ShutdownHint inForce{s.shutdownAt - ignition, 0.0};
    ShutdownHint last = inForce;  // the simplex's: where its last flight shut down
    auto cost = [&](const double* x, FlightResult* out, const ShutdownHint& hint) {
        const SteeringLaw law{x[0], x[1], s.law.tRef, 0.0};
        const FlightResult f = FlyToTarget(p, law, s.target, mu, m, propellant, s.scratch, hint);
        if (f.reached) last = HintOf(f);
        if (out) *out = f;
        return f.reached ? f.propellant + Shape(s.target, f.apsides) : kMissed;
    };
    const double x0[2] = {s.law.pitch, s.law.pitchRate};
    const double step[2] = {0.01, 0.05 * w};
    double x[2];
    FlightResult f;
    if (!NewtonSteps(cost, x0, step, inForce, x, f)) {
        // A neighbour of the law misses the target: the simplex, which
        // needs no shape of the cost.
        Simplex search;
        search.Start(2, x0, step);
        while (!search.Converged(kCostTolerance, kResolveEvaluations)) search.Tell(cost(search.Ask(), nullptr, last));
        if (cost(search.Best(), &f, last) >= kMissed) return;  // keep the law in force
        x[0] = search.Best()[0];
        x[1] = search.Best()[1];
    }
    s.law = {x[0], x[1], s.law.tRef, 0.0};
    s.shutdownAt = f.shutdownAt;
    s.predicted = f.apsides;
}

bool ShutdownDue(GuidanceState& s, const BurnPoint& p, double mu, const EngineModel& m) {
    if (p.phase != BurnPhase::STARTUP && p.phase != BurnPhase::NOMINAL) return false;
    // Far from the predicted moment the tail-off is not flown every step.
    if (p.t < s.shutdownAt - 60.0) return false;
    GuidanceState::CutoffTest* tests = s.cutoffTests;
    auto sameLaw = [&](const GuidanceState::CutoffTest& c) {
        return c.made && c.law.pitch == s.law.pitch && c.law.pitchRate == s.law.pitchRate &&
               c.law.tRef == s.law.tRef && c.law.tilt == s.law.tilt && c.t < p.t;
    };
    if (sameLaw(tests[0]) && sameLaw(tests[1]) && tests[1].t > tests[0].t) {
        // The miss grows smoothly: within kCutoffSkipLimit s it grows less
        // than twice as fast as between the last two tests, so it stays
        // below 0 while half the rest of the way at that rate is not covered.
        const double rate = (tests[1].miss - tests[0].miss) / (tests[1].t - tests[0].t);
        const double since = p.t - tests[1].t;
        if (rate > 0.0 && since <= kCutoffSkipLimit && tests[1].miss + 2.0 * rate * since < 0.0) return false;
    }
    const double miss = ShutdownMiss(p, s.law, s.target, mu, m);
    tests[0] = tests[1];
    tests[1] = {s.law, p.t, miss, true};
    return miss >= 0.0;
}

}  // namespace guidance
