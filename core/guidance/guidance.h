// A burn that reaches a target orbit: its plan (the steering law and ullage
// start that meet the target with the least propellant, found by a simplex
// search spread over frames), its closed-loop re-solving of the law from the
// stack's actual state every few seconds while the engines burn, its
// cut-off on the orbit predicted after the tail-off, and the trim of the law
// during the tail-off. Plain logic on its own state; the vessel feeds it the
// stack's state each step and carries out what it asks.
#pragma once

#include <vector>

#include "burn_model.h"
#include "orbit_target.h"
#include "simplex.h"

namespace guidance {

// Seconds of flight between two re-solves of the law while the engines burn.
constexpr double kResolveInterval = 10.0;
// Seconds between the trims of the law in the tail-off.
constexpr double kTrimInterval = 1.0;
// Moments compared with the flight's clock are met this early [s]: the clock
// of a resumed flight may round a microsecond apart from the straight one's,
// and a re-solve must fall on the same frame in both.
constexpr double kTimeSlack = 1e-3;
// Simplex evaluations a frame may spend on the plan.
constexpr int kPlanEvaluationsPerFrame = 2;
// Most evaluations of the plan, and of one re-solve.
constexpr int kPlanEvaluations = 400;
constexpr int kResolveEvaluations = 30;

enum class GuidanceStage {
    NONE,      // no target burn
    PLANNING,  // the search for the plan runs
    PLANNED,   // waiting for the ullage
    BURNING,   // ullage begun: closed loop
};

struct GuidanceState {
    GuidanceStage stage = GuidanceStage::NONE;
    Target target;
    double epochMjd = 0.0;       // [MJD] times below are seconds from it
    double moment = 0.0;         // [s] the moment the burn is centred on
    double earliestUllage = 0.0;  // [s] no ullage before it
    BurnPoint planFrom;          // the stack as the plan found it
    double propellant = 0.0;     // [kg] the stack could burn, at the plan
    SteeringLaw law;             // the law in force
    double ullageStart = 0.0;    // [s]
    double shutdownAt = 0.0;     // [s] the latest prediction of the shutdown's start
    double plannedDeltaV = 0.0;  // [m/s] of the plan
    double impulsiveDeltaV = 0.0;  // [m/s]
    double burnTime = 0.0;       // [s] ignition to engines off, planned
    Apsides predicted;           // after engines off, latest prediction
    double nextSolve = 0.0;      // [s] next re-solve (or trim)
    double measuredDeltaV = 0.0;  // [m/s] accelerometer since the ullage began
    bool shutdownCommanded = false;  // the guidance has begun the shutdown
    bool turning = false;        // the burn holds the attitude (from its turn on)
    Simplex search;              // the plan's search while PLANNING
    ShutdownHint hint;           // where the search's last flight shut down
    // The cut-off's last two tests under the law in force (time [s], miss
    // [m]), which bound how soon the miss can reach 0; not saved (a resumed
    // burn tests every step until it has two).
    struct CutoffTest {
        SteeringLaw law;
        double t = 0.0, miss = 0.0;
        bool made = false;
    } cutoffTests[2];
    std::vector<BurnPoint> scratch;  // the flights' steps, kept between frames
};

// Sets s up for a burn to target from the stack at p (p.t is 0 at epochMjd),
// centred on moment, its ullage not before earliestUllage [s]; the first
// guess of the plan comes from the impulsive velocity change. propellant:
// what the stack can burn [kg]. The search then runs with StepPlanning.
void BeginPlanning(GuidanceState& s, const Target& target, double epochMjd, const BurnPoint& p, double moment,
                   double earliestUllage, double propellant, double impulsiveDeltaV, double mu,
                   const EngineModel& m);

// Begins the plan's search anew from its first guess (BeginPlanning's), for
// a state whose search was not kept (a state loaded while PLANNING).
void RestartPlanning(GuidanceState& s);

// Spends up to evaluations simplex evaluations on the plan; true once the
// plan is found (stage PLANNED, law, ullage start and prediction set), or
// when it fails (stage NONE).
bool StepPlanning(GuidanceState& s, int evaluations, double mu, const EngineModel& m);

// The plan's cost of a candidate: the propellant [kg] to the target, plus
// penalties for a circle's shape, for straying from the moment, for an
// ullage before the earliest and for missing the target.
double PlanCost(GuidanceState& s, const double* x, double mu, const EngineModel& m, FlightResult* flight);

// True when the burn's law is due to be re-solved (or trimmed) at t.
bool ResolveDue(const GuidanceState& s, double t);

// Closed loop, from the stack's actual state p while BURNING (nothing until
// ResolveDue): re-solves the law every kResolveInterval s (trims it in the
// tail-off every kTrimInterval s). propellant: what the stack can burn now [kg].
void Resolve(GuidanceState& s, const BurnPoint& p, double propellant, double mu, const EngineModel& m);

// True when the shutdown should begin after this step at p (STARTUP or
// NOMINAL): the orbit after a tail-off begun now meets the target. The
// overshoot of at most one step is trimmed away in the tail-off. The test
// is skipped at steps where the miss's growth since the last tests cannot
// have brought it to 0 (s.cutoffTests).
bool ShutdownDue(GuidanceState& s, const BurnPoint& p, double mu, const EngineModel& m);

}  // namespace guidance
