// The guidance flown on its own state, without a host.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>

#include "guidance/burn_model.h"
#include "guidance/guidance.h"
#include "guidance/orbit_target.h"
#include "guidance/simplex.h"
#include "math/vector_ops.h"
#include "attitude/orbital_frame.h"

namespace {

using namespace guidance;

constexpr double kMu = 3.986004418e14;
constexpr double kRe = 6371000.0;
constexpr double kDefaultStack = 279500.0;  // [kg]
const EngineModel kEngines{800.0, 9.81 * 320.0, 20.0};

BurnPoint Circular(double altitude, double mass) {
    BurnPoint p;
    const double r = kRe + altitude;
    p.r = {r, 0.0, 0.0};
    p.v = {0.0, 0.0, std::sqrt(kMu / r)};
    p.mass = mass;
    return p;
}

TEST(GuidancePlan, Experiment) {
    GuidanceState s;
    Target t{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    BurnPoint p = Circular(400e3, kDefaultStack);
    const double imp = ImpulsiveDeltaV(t, p.r, p.v, kMu);
    auto t0 = std::chrono::steady_clock::now();
    BeginPlanning(s, t, 0.0, p, 3000.0, 100.0, 199000.0, imp, kMu, kEngines);
    int frames = 0;
    while (!StepPlanning(s, kPlanEvaluationsPerFrame, kMu, kEngines)) ++frames;
    auto t1 = std::chrono::steady_clock::now();
    std::printf("imp %.2f planned %.3f frames %d evals %d  time %.1f ms ullage %.1f pitch %.4f rate %.6g burn %.1f apo %.1f peri %.1f\n",
                imp, s.plannedDeltaV, frames, s.search.Evaluations(),
                std::chrono::duration<double, std::milli>(t1 - t0).count(), s.ullageStart, s.law.pitch,
                s.law.pitchRate, s.burnTime, (s.predicted.apoapsis - kRe) / 1e3, (s.predicted.periapsis - kRe) / 1e3);
}

}  // namespace
namespace {
TEST(GuidancePlan, Experiment2) {
    GuidanceState s;
    Target t{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    BurnPoint p = Circular(400e3, kDefaultStack);
    const double imp = ImpulsiveDeltaV(t, p.r, p.v, kMu);
    BeginPlanning(s, t, 0.0, p, 3000.0, 100.0, 199000.0, imp, kMu, kEngines);
    for (int restart = 0; restart < 4; ++restart) {
        while (!s.search.Converged(1e-4, 3000)) s.search.Tell(PlanCost(s, s.search.Ask(), kMu, kEngines, nullptr));
        FlightResult f;
        double c = PlanCost(s, s.search.Best(), kMu, kEngines, &f);
        std::printf("restart %d cost %.4f dv %.4f x %.3f %.5f %.6g evals %d\n", restart, c, f.end.deltaV, s.search.Best()[0], s.search.Best()[1], s.search.Best()[2], s.search.Evaluations());
        double x[3] = {s.search.Best()[0], s.search.Best()[1], s.search.Best()[2]};
        double st[3] = {30, 0.03, 2e-4};
        s.search.Start(3, x, st);
    }
}
}
namespace {
TEST(GuidancePlan, Experiment3) {
    // after raise: fly plan
    GuidanceState s;
    Target t{TargetKind::APOAPSIS, kRe + 5349.4e3, 1};
    BurnPoint p = Circular(400e3, kDefaultStack);
    BeginPlanning(s, t, 0.0, p, 3000.0, 100.0, 199000.0, ImpulsiveDeltaV(t, p.r, p.v, kMu), kMu, kEngines);
    while (!StepPlanning(s, 4, kMu, kEngines)) {}
    BurnPoint q = p; q.phaseEnd = s.ullageStart;
    Fly(q, s.law, s.shutdownAt, 1e30, kMu, kEngines, 1.0);
    Apsides a = ApsidesOf(q.r, q.v, kMu);
    std::printf("flown apo %.3f peri %.3f dv %.3f t %.1f\n", (a.apoapsis-kRe)/1e3, (a.periapsis-kRe)/1e3, q.deltaV, q.t);
    // time to apoapsis: coast in steps
    q.deltaV = 0; q.phase = BurnPhase::COAST;
    double best = 0, bestR = 0;
    for (double dt = 0; dt < 12000; dt += 10) { BurnPoint c = q; attitude::PropagateCoast(c.r, c.v, kMu, dt); double r = pmath::Length(c.r); if (r > bestR) { bestR = r; best = dt; } }
    q.t = 0;
    GuidanceState c;
    Target tc{TargetKind::CIRCULAR, a.apoapsis, 1};
    BurnPoint atApo = q; attitude::PropagateCoast(atApo.r, atApo.v, kMu, best);
    double imp = ImpulsiveDeltaV(tc, atApo.r, atApo.v, kMu);
    auto t0 = std::chrono::steady_clock::now();
    BeginPlanning(c, tc, 0.0, q, best, 100.0, 199000.0 - (kDefaultStack - q.mass), imp, kMu, kEngines);
    while (!StepPlanning(c, 4, kMu, kEngines)) {}
    auto t1 = std::chrono::steady_clock::now();
    std::printf("circ imp %.2f planned %.3f evals %d time %.1f ms apo %.1f peri %.1f\n", imp, c.plannedDeltaV, c.search.Evaluations(), std::chrono::duration<double, std::milli>(t1 - t0).count(), (c.predicted.apoapsis-kRe)/1e3, (c.predicted.periapsis-kRe)/1e3);
    // periapsis lowering, lone pelmarin
    GuidanceState d;
    Target tp{TargetKind::PERIAPSIS, kRe + 250e3, -1};
    BurnPoint lone = Circular(400e3, 96700);
    double impp = ImpulsiveDeltaV(tp, lone.r, lone.v, kMu);
    BeginPlanning(d, tp, 0.0, lone, 1000.0, 100.0, 59000, impp, kMu, kEngines);
    while (!StepPlanning(d, 4, kMu, kEngines)) {}
    std::printf("peri imp %.2f planned %.3f evals %d apo %.1f peri %.1f burn %.1f\n", impp, d.plannedDeltaV, d.search.Evaluations(), (d.predicted.apoapsis-kRe)/1e3, (d.predicted.periapsis-kRe)/1e3, d.burnTime);
}
}
