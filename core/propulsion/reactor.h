// The reactors behind ALICE, BETTY and CLARA, modelled as one: a common engine
// state, a common thrust per engine and a common xenon-135 level. Plain
// arithmetic on a small record; the vessel drives the host from the results.
#pragma once

#include "engines.h"
#include "enums.h"

namespace propulsion {

constexpr double kFullThrust = 111000.0;      // [N] per engine
constexpr double kIgnitionThrust = 1000.0;    // [N] first start-up step; a shutdown ends at it
constexpr double kStartupPeriod = 35.0;       // [s] thrust x e every 35 s
constexpr double kShutdownPeriod = -70.0;     // [s] thrust / e every 70 s
constexpr double kLn2 = 0.69314718;           // the decay uses this literal, not a library value
constexpr double kXenonHalfLife = 9.1 * 3600.0;  // [s]
constexpr double kXenonRestartLimit = 0.05;   // a burn may begin at or below this level
constexpr double kDefaultLifetime = 5.0 * 3600.0;  // [s] of full-thrust running
constexpr int kEngineCount = 3;               // ALICE, BETTY, CLARA
constexpr double kMainExhaustVelocity = 9.81 * 819.0;  // [m/s], 8034.39


// What the vessel must do with the host after a reactor step.
struct ReactorOutput {
    double engineLevel = 0.0;        // single-step level for each engine thruster, 0..1
    bool shutdownCompleted = false;  // main group level and commanded dV go to 0
};

// Returns xenonLevel after dt seconds of decay with the 9.1 h half-life; a
// level of 0 or below is returned unchanged.
double DecayXenon(double xenonLevel, double dt);

// One reactor step of dt seconds (the pre-step's step length) with the main
// tank holding mainTankMass kg: decay while cold, meltdown on coolant loss,
// start-up growth, full power or shutdown decay while running. A completed
// shutdown poisons the reactors (xenon 1.0) and leaves the engines OFF.
ReactorOutput StepReactor(Engines& s, double mainTankMass, double dt);

// Runs the engine lifetime down by (thrust / full thrust) x dt while the
// engines thrust; a spent lifetime is stored as 0 and melts the reactors down,
// which, as any meltdown, leaves the thrust at 0 and the period at -70 s.
// Does nothing in any other state.
void UseLifetime(EngineState& state, double& engineLifetime, double& reactorThrust, double& reactorPeriod, double dt);

}  // namespace propulsion
