#include "burn_model.h"

#include <cmath>
#include <limits>
#include <vector>

#include "attitude/orbital_frame.h"
#include "math/vector_ops.h"
#include "propulsion/reactor.h"

namespace guidance {

namespace {

constexpr double ve = propulsion::kMainExhaustVelocity;
constexpr double kEngines = propulsion::kEngineCount;
constexpr double kRise = propulsion::kStartupPeriod;    // [s] 35
constexpr double kDecay = -propulsion::kShutdownPeriod;  // [s] 70
constexpr double kFull = propulsion::kFullThrust;
constexpr double kIgnition = propulsion::kIgnitionThrust;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Integration step of the planner's flights [s]: the ramps' e-folding
// times are 35 s and 70 s, the orbit's period hours.
constexpr double kStep = 10.0;
// Longest burn the planner follows [s]: four hours at full thrust is more
// than the whole propellant of any stack.
constexpr double kLongestBurn = 4.0 * 3600.0;

// One phase of the burn as it begins.
struct Segment {
    BurnPhase phase;
    double m0;      // [kg] mass as it begins
    double T0;      // [N] per engine as it begins (main engines)
    double ullage;  // [N] the ullage thrusters' force
    double ullageVe;

    double Ve() const { return phase == BurnPhase::ULLAGE ? ullageVe : ve; }
};

// The law's angle above the local horizon at t [rad].
double LawAngle(const SteeringLaw& law, double t) { return law.pitch + law.pitchRate * (t - law.tRef) + law.tilt; }

// The unit thrust direction at (r, v) for an angle of the given cosine and
// sine above the horizon, in the plane of the motion.
VECTOR3 DirectionAt(const VECTOR3& r, const VECTOR3& v, double cosTheta, double sinTheta) {
    const VECTOR3 up = pmath::Unit(r);
    const VECTOR3 horizontal = pmath::Unit(v - pmath::Scale(pmath::Dot(v, up), up));
    return pmath::Scale(cosTheta, horizontal) + pmath::Scale(sinTheta, up);
}

// The thrust's acceleration at a moment of a step and the cosine and sine of
// the law's angle above the horizon then.
struct PushAt {
    double accel = 0.0;
    double cosTheta = 1.0, sinTheta = 0.0;
};

// The acceleration at (r, v): gravity and the push along the law, which lies
// in the plane of r and v, so that it is a sum of the two: the push's
// horizontal part is v less its radial part (v.r / r^2) r.
inline VECTOR3 Acceleration(const VECTOR3& r, const VECTOR3& v, const PushAt& push, double mu) {
    const double rr = pmath::Dot(r, r);
    const double rinv = 1.0 / std::sqrt(rr);
    double alongR = -mu * rinv / rr;
    if (push.accel == 0.0) return pmath::Scale(alongR, r);
    const double vr = pmath::Dot(v, r);
    const double horizontal = std::sqrt(pmath::Dot(v, v) - vr * vr / rr);
    const double alongV = push.accel * push.cosTheta / horizontal;
    alongR += push.accel * push.sinTheta * rinv - alongV * vr / rr;
    return {alongR * r.x + alongV * v.x, alongR * r.y + alongV * v.y, alongR * r.z + alongV * v.z};
}

// What the steps of one flight with one law share: the cosine and sine of
// the law's angle where the last segment ended, and the turn's and the
// ramps' factors over half a step of the last length.
struct StepCache {
    double h = -1.0, cHalf = 1.0, sHalf = 0.0, riseHalf = 1.0, decayHalf = 1.0;
    double t = kInf, c = 1.0, s = 0.0;
};

// RK4 over [0, len] of the segment in n equal steps. The law's angle is
// linear in time and the ramps exponential, so a step's middle and end come
// from its start by one rotation and one ratio per half step.
void Integrate(BurnPoint& p, const Segment& s, double len, const SteeringLaw& law, double mu, double hMax,
               StepCache& cache) {
    const int steps = static_cast<int>(std::ceil(len / hMax - 1e-9));
    const int n = steps > 0 ? steps : 1;
    const double h = len / n;
    const double t0 = p.t;
    if (h != cache.h) {
        cache.h = h;
        const double turnHalf = 0.5 * h * law.pitchRate;
        cache.cHalf = std::cos(turnHalf);
        cache.sHalf = std::sin(turnHalf);
        cache.riseHalf = std::exp(0.5 * h / kRise);
        cache.decayHalf = std::exp(-0.5 * h / kDecay);
    }
    // The push F(tau) / m(tau): the force is F0 x ramp, the mass m0 - burn x
    // (ramp - 1) on a ramp, m0 - flow x tau at a constant force.
    double force = 0.0, ramp = 1.0, rampHalf = 1.0, burn = 0.0, flow = 0.0;
    switch (s.phase) {
        case BurnPhase::ULLAGE:
            force = s.ullage;
            flow = s.ullage / s.ullageVe;
            break;
        case BurnPhase::STARTUP:
            force = kEngines * s.T0;
            rampHalf = cache.riseHalf;
            burn = kEngines * kRise / ve * s.T0;
            break;
        case BurnPhase::NOMINAL:
            force = kEngines * kFull;
            flow = kEngines * kFull / ve;
            break;
        case BurnPhase::SHUTDOWN:
            force = kEngines * s.T0;
            rampHalf = cache.decayHalf;
            burn = -kEngines * kDecay / ve * s.T0;
            break;
        default: break;
    }
    if (!(force > 0.0)) force = 0.0;
    const bool ramped = burn != 0.0;
    double c = cache.c, sn = cache.s;
    if (t0 != cache.t) {
        const double theta = LawAngle(law, t0);
        c = std::cos(theta);
        sn = std::sin(theta);
    }
    const double cHalf = cache.cHalf, sHalf = cache.sHalf;
    auto pushAt = [&](double tau, PushAt& out) {
        out.cosTheta = c;
        out.sinTheta = sn;
        if (force == 0.0) return;
        const double m = ramped ? s.m0 - burn * (ramp - 1.0) : s.m0 - flow * tau;
        out.accel = force * ramp / m;
    };
    auto advance = [&]() {  // half a step on
        const double c1 = c * cHalf - sn * sHalf;
        sn = sn * cHalf + c * sHalf;
        c = c1;
        ramp *= rampHalf;
    };
    PushAt start, middle, end;
    pushAt(0.0, start);
    for (int i = 0; i < n; ++i) {
        const double tau = i * h;
        advance();
        pushAt(tau + h / 2, middle);
        advance();
        pushAt(tau + h, end);
        const VECTOR3 a1 = Acceleration(p.r, p.v, start, mu);
        const VECTOR3 v2 = p.v + pmath::Scale(h / 2, a1);
        const VECTOR3 a2 = Acceleration(p.r + pmath::Scale(h / 2, p.v), v2, middle, mu);
        const VECTOR3 v3 = p.v + pmath::Scale(h / 2, a2);
        const VECTOR3 a3 = Acceleration(p.r + pmath::Scale(h / 2, v2), v3, middle, mu);
        const VECTOR3 v4 = p.v + pmath::Scale(h, a3);
        const VECTOR3 a4 = Acceleration(p.r + pmath::Scale(h, v3), v4, end, mu);
        p.r = p.r + pmath::Scale(h / 6, p.v + pmath::Scale(2.0, v2) + pmath::Scale(2.0, v3) + v4);
        p.v = p.v + pmath::Scale(h / 6, a1 + pmath::Scale(2.0, a2) + pmath::Scale(2.0, a3) + a4);
        start = end;
    }
    cache.t = t0 + len;
    cache.c = c;
    cache.s = sn;
    const double m1 = ramped ? s.m0 - burn * (ramp - 1.0) : s.m0 - flow * len;
    if (m1 > 0.0) p.deltaV += s.Ve() * std::log(p.mass / m1);
    p.mass = m1;
    p.t = cache.t;
    if (ramped) p.thrust = s.T0 * ramp;
}

void BeginShutdown(BurnPoint& p, const EngineModel& m) {
    p.phase = BurnPhase::SHUTDOWN;
    p.thrust *= std::exp(-0.5 * m.stepLength / kDecay);
}

}  // namespace

VECTOR3 ThrustDirection(const SteeringLaw& law, const VECTOR3& r, const VECTOR3& v, double t) {
    const double theta = LawAngle(law, t);
    return DirectionAt(r, v, std::cos(theta), std::sin(theta));
}

VECTOR3 DirectionRate(const SteeringLaw& law, const VECTOR3& r, const VECTOR3& v) {
    const VECTOR3 orbit = attitude::OrbitalFrameRate(r, v);
    const double w = pmath::Length(orbit);
    if (!(w > 0.0)) return orbit;
    return pmath::Scale((w - law.pitchRate) / w, orbit);
}

double ShutdownPropellant(double T) {
    return T > kIgnition ? kEngines * kDecay / ve * (T - kIgnition) : 0.0;
}

namespace {

void FlyWith(BurnPoint& p, const SteeringLaw& law, double shutdownAt, double tEnd, double mu, const EngineModel& m,
             double hMax, StepCache& cache) {
    for (int guard = 0; guard < 16 && p.t < tEnd && p.phase != BurnPhase::DONE; ++guard) {
        double segEnd = kInf;
        switch (p.phase) {
            case BurnPhase::COAST:
            case BurnPhase::ULLAGE: segEnd = p.phaseEnd; break;
            case BurnPhase::STARTUP:
                if (shutdownAt <= p.t) {
                    BeginShutdown(p, m);
                    continue;
                }
                segEnd = std::fmin(p.t + kRise * std::log(kFull / std::fmax(p.thrust, kIgnition)), shutdownAt);
                break;
            case BurnPhase::NOMINAL:
                if (shutdownAt <= p.t) {
                    BeginShutdown(p, m);
                    continue;
                }
                segEnd = shutdownAt;
                break;
            case BurnPhase::SHUTDOWN:
                if (p.thrust <= kIgnition) {
                    p.phase = BurnPhase::DONE;
                    p.thrust = 0.0;
                    continue;
                }
                segEnd = p.t + kDecay * std::log(p.thrust / kIgnition);
                break;
            case BurnPhase::DONE: break;
        }
        const double stop = std::fmin(segEnd, tEnd);
        const double len = stop - p.t;
        if (len > 0.0) {
            if (p.phase == BurnPhase::COAST) {
                attitude::PropagateCoast(p.r, p.v, mu, len);
                p.t = stop;
            } else {
                const double T0 = p.phase == BurnPhase::NOMINAL ? kFull : p.thrust;
                const Segment s{p.phase, p.mass, T0, m.ullageThrust, m.ullageExhaustVelocity};
                Integrate(p, s, len, law, mu, hMax, cache);
            }
        }
        if (stop < segEnd) break;
        p.t = segEnd;
        switch (p.phase) {
            case BurnPhase::COAST:
                p.phase = BurnPhase::ULLAGE;
                p.phaseEnd = segEnd + m.ullageDuration;
                break;
            case BurnPhase::ULLAGE:
                p.phase = BurnPhase::STARTUP;
                p.thrust = kIgnition;
                break;
            case BurnPhase::STARTUP:
                if (shutdownAt <= segEnd) {
                    BeginShutdown(p, m);
                } else {
                    p.phase = BurnPhase::NOMINAL;
                    p.thrust = kFull;
                }
                break;
            case BurnPhase::NOMINAL: BeginShutdown(p, m); break;
            case BurnPhase::SHUTDOWN:
                p.phase = BurnPhase::DONE;
                p.thrust = 0.0;
                break;
            case BurnPhase::DONE: break;
        }
    }
}

}  // namespace

void Fly(BurnPoint& p, const SteeringLaw& law, double shutdownAt, double tEnd, double mu, const EngineModel& m,
         double hMax) {
    StepCache cache;
    FlyWith(p, law, shutdownAt, tEnd, mu, m, hMax, cache);
}

double ShutdownMiss(const BurnPoint& p, const SteeringLaw& law, const Target& target, double mu,
                    const EngineModel& m) {
    BurnPoint q = p;
    StepCache cache;
    FlyWith(q, law, q.t, kInf, mu, m, kStep, cache);
    return target.sense * (CutoffQuantity(target.kind, ApsidesOf(q.r, q.v, mu)) - target.radius);
}

ShutdownHint HintOf(const FlightResult& f) {
    if (!f.reached || !(f.shutdownAt > f.ignition)) return {};
    return {f.shutdownAt - f.ignition, f.missRate};
}

FlightResult FlyToTarget(const BurnPoint& p, const SteeringLaw& law, const Target& target, double mu,
                         const EngineModel& m, double propellant, std::vector<BurnPoint>& scratch,
                         const ShutdownHint& hint) {
    FlightResult out;
    StepCache cache;  // one law throughout
    BurnPoint q = p;
    // To ignition (the coast and the ullage): nothing to decide there.
    if (q.phase == BurnPhase::COAST || q.phase == BurnPhase::ULLAGE) {
        const double ignition = q.phase == BurnPhase::COAST ? q.phaseEnd + m.ullageDuration : q.phaseEnd;
        FlyWith(q, law, kInf, ignition, mu, m, kStep, cache);
    }
    out.ignition = q.t;
    const double floorMass = p.mass - propellant;
    auto finish = [&](BurnPoint from, double shutdownAt) {
        FlyWith(from, law, shutdownAt, kInf, mu, m, kStep, cache);
        return from;
    };
    auto missOf = [&](const BurnPoint& end) {
        return target.sense * (CutoffQuantity(target.kind, ApsidesOf(end.r, end.v, mu)) - target.radius);
    };
    // The flight ended by a shutdown begun at ts.
    auto endedAt = [&](const BurnPoint& end, double ts, bool reached) {
        out.end = end;
        out.shutdownAt = ts;
        out.apsides = ApsidesOf(end.r, end.v, mu);
        out.propellant = p.mass - end.mass;
        out.reached = reached;
        return out;
    };
    if (q.phase == BurnPhase::SHUTDOWN || q.phase == BurnPhase::DONE) return endedAt(finish(q, q.t), q.t, true);
    // The powered flight in steps, each remembered, marched on as far as the
    // search needs: to where the hint foresees the shutdown, or until the
    // orbit as it stands (before any tail-off, which only adds) has passed
    // the target.
    constexpr int kMaxNodes = static_cast<int>(kLongestBurn / kStep) + 2;
    std::vector<BurnPoint>& nodes = scratch;
    nodes.resize(kMaxNodes);
    int n = 0;
    nodes[n++] = q;
    // One step more; false when the propellant (less the tail-off's) or the longest burn ends first.
    auto extend = [&]() {
        if (n >= kMaxNodes) return false;
        BurnPoint& next = nodes[n];
        next = nodes[n - 1];
        FlyWith(next, law, kInf, next.t + kStep, mu, m, kStep, cache);
        if (next.mass - ShutdownPropellant(next.thrust) < floorMass) return false;
        ++n;
        return true;
    };
    auto passing = [&]() {
        for (int k = 1;; ++k) {
            if (k >= n && !extend()) return false;
            if (missOf(nodes[k]) >= 0.0) {
                n = k + 1;
                return true;
            }
        }
    };
    // The node a shutdown at ts is flown from; -1 when the propellant ends before ts.
    auto nodeAt = [&](double ts) {
        while (nodes[n - 1].t < ts) {
            if (!extend()) return -1;
        }
        int k = static_cast<int>((ts - nodes[0].t) / kStep);
        if (k < 0) k = 0;
        if (k > n - 1) k = n - 1;
        while (k > 0 && nodes[k].t > ts) --k;
        return k;
    };
    // A shutdown at once, flown only when the target may lie within the
    // tail-off from here.
    auto shutdownNow = [&](BurnPoint& endNow) {
        endNow = finish(q, q.t);
        return missOf(endNow) >= 0.0;
    };
    auto notReached = [&]() {
        out.end = nodes[n - 1];
        out.reached = false;
        return out;
    };
    BurnPoint endNow;
    // The shutdown moment where the miss after the tail-off is 0, by the
    // secant from the hint (or from the tail-off's worth of thrust before the
    // orbit as it stands passes), kept inside the bracket by bisection.
    double lo = q.t, hi = kInf;  // hi: a moment known to reach the target
    double ts = q.t + hint.afterIgnition;
    if (!(hint.afterIgnition > 0.0 && nodeAt(ts) >= 0)) {
        if (!passing()) return shutdownNow(endNow) ? endedAt(endNow, q.t, true) : notReached();
        // The miss after the tail-off is above the miss at the last node, which has passed.
        hi = nodes[n - 1].t;
        ts = hint.afterIgnition > 0.0 && q.t + hint.afterIgnition < hi ? q.t + hint.afterIgnition : hi;
        if (!(ts < hi)) {
            // The tail-off from full thrust gives what about 69 s at full thrust would.
            ts = hi - kDecay * (1.0 - kIgnition / kFull);
            if (!(ts > lo)) ts = 0.5 * (lo + hi);
        }
    }
    BurnPhase phaseAt = BurnPhase::NOMINAL;  // of the last shutdown flown
    bool beyond = false;                     // the last shutdown asked for lies beyond the propellant
    auto missAt = [&](double at, BurnPoint& end) {
        const int k = nodeAt(at);
        beyond = k < 0;
        if (beyond) return 0.0;
        BurnPoint from = nodes[k];
        phaseAt = from.phase;
        FlyWith(from, law, kInf, at, mu, m, kStep, cache);
        end = finish(from, at);
        return missOf(end);
    };
    // The miss's rate: the hint's, or the orbit's own between the nodes about ts.
    double rate = hint.missRate;
    bool measured = rate > 0.0;  // from two flights of the tail-off, not the orbit's own
    if (!measured) {
        int k = static_cast<int>((ts - nodes[0].t) / kStep);
        k = k < 0 ? 0 : (k > n - 2 ? n - 2 : k);
        rate = (missOf(nodes[k + 1]) - missOf(nodes[k])) / (nodes[k + 1].t - nodes[k].t);
    }
    BurnPoint end;
    double f = missAt(ts, end);
    if (beyond) return notReached();
    if (hint.once && measured && target.kind != TargetKind::CIRCULAR && phaseAt == BurnPhase::NOMINAL) {
        // At full thrust the propellant grows with the shutdown's moment at the engines' flow.
        const double late = -f / rate;
        out.missRate = rate;
        endedAt(end, ts + late, end.mass >= floorMass);
        out.propellant += kEngines * kFull / ve * late;
        return out;
    }
    bool loKnown = false;  // the shutdown at once misses
    for (int i = 0; i < 40 && std::fabs(f) >= 1.0; ++i) {  // [m]
        (f < 0.0 ? lo : hi) = ts;
        if (f < 0.0) loKnown = true;
        if (!(hi - lo > 1e-4)) break;
        double next = rate > 0.0 ? ts - f / rate : 0.5 * (lo + hi);
        if (!(next > lo) && !loKnown) {
            if (shutdownNow(endNow)) return endedAt(endNow, q.t, true);
            loKnown = true;
        }
        if (!(next > lo && next < hi)) {
            if (hi == kInf) {
                // No moment known to reach it yet: on to where the orbit as it stands passes.
                if (!passing()) return notReached();
                hi = nodes[n - 1].t;
            }
            next = 0.5 * (lo + hi);
        }
        const double fNext = missAt(next, end);
        if (beyond) return notReached();
        if (next != ts) {
            rate = (fNext - f) / (next - ts);
            measured = true;
        }
        ts = next;
        f = fNext;
    }
    out.missRate = measured && rate > 0.0 ? rate : 0.0;
    return endedAt(end, ts, end.mass >= floorMass);
}

}  // namespace guidance
