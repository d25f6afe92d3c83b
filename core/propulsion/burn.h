// A burn from request to cut-off: the trigger, the 20 s ullage burn, shutdown
// requests, the burn monitor's bookkeeping and automatic cut-offs, and the
// planning of a commanded burn with the rocket equation. Plain arithmetic on a
// record of the vessel's burn members; the vessel wires it to the host.
#pragma once

#include "enums.h"
#include "engines.h"
#include "reactor.h"

namespace propulsion {

constexpr double kUllageDuration = 20.0;             // [s]
constexpr double kRunningTimeAccelerationCap = 10.0;  // while the engines thrust
constexpr double kMaxCommandedDeltaV = 500000.0;     // [m/s]
constexpr double kShutdownReserve = 1.0;             // [kg] above the shutdown's own consumption
// Propellant flow of the three engines at full thrust [kg/s], about 41.447.
constexpr double kFullThrustFlow = kEngineCount * kFullThrust / kMainExhaustVelocity;


// True when the pilot's main-engine level asks for a burn that may begin now:
// level above 0, engines OFF and xenon at or below the restart limit.
bool BurnRequested(double mainGroupLevel, EngineState state, double xenonLevel);

// Begins a burn with the ullage burn, from a stack of stackMass kg. Clears the
// fuel-low latch, so that the coming shutdown shows its own cause.
void BeginBurn(Engines& b, double stackMass);

enum class UllageAction {
    NONE,    // not in the ullage burn
    FIRE,    // forward thrusters at level 1 for this step
    IGNITE,  // ullage done this step: forward thrusters at 0, engines in STARTUP
};

// One ullage step of dt seconds: the timer runs down (never below 0); at 0
// the engines pass to STARTUP.
UllageAction StepUllage(Engines& b, double dt);

enum class ShutdownEffect {
    NONE,            // OFF or MELTDOWN: nothing to shut down
    ABANDON_ULLAGE,  // back to OFF before ignition; the main group level goes to 0
    RAMP_DOWN,       // engines in SHUTDOWN, thrust decays from its present value
};

// Applies a shutdown request (key or command) to the burn.
ShutdownEffect ApplyShutdownRequest(Engines& b);

// What a shutdown begun at a thrust of T newtons per engine would still cost.
struct ShutdownPrediction {
    double duration = 0.0;    // [s] until the thrust has decayed to ignition
    double propellant = 0.0;  // [kg] burnt by the three engines meanwhile
};

// Returns the shutdown ramp from thrust T (N per engine); zero at or below the
// ignition thrust, where a shutdown ends at once.
ShutdownPrediction PredictShutdown(double T);

// Returns ve x ln(startMass / mass) [m/s].
double BurnVelocityChange(double startMass, double mass);

// Returns the start mass [kg] that keeps the velocity change so far, ve x
// ln(startMass / mass), when the stack's mass steps from before to after [kg]
// without a burn (a vessel docked, undocked or deleted): after x e^(dV/ve).
// The prediction and the cut-off then go on from the new stack. startMass as
// it was when no start is recorded or either mass is not above 0.
double RebasedStartMass(double startMass, double before, double after);

// Returns the velocity change [m/s] the burn reaches if the shutdown begins now
// at thrust T with the stack at mass kg; +infinity if the shutdown would burn
// the whole stack.
double PredictFinalDeltaV(double startMass, double mass, double T);

// One burn-monitor step of dt seconds with the stack at stackMass kg and the
// main tank at mainTankMass kg (after boil-off): uses engine lifetime (which may
// melt the reactors down), updates burnDeltaV, and starts the shutdown at the
// commanded velocity change or on low propellant. A burn without a recorded
// start mass takes the present mass as its start. Returns the predicted final
// velocity change [m/s]. Does nothing (returns 0) unless the engines thrust.
// Low propellant means the main tank holds less than the shutdown's own burn,
// the 1 kg reserve and one more step of dt, all at the thrust of the next
// step (during the start-up, the present thrust raised by that step).
double MonitorBurn(Engines& b, double dt, double stackMass, double mainTankMass);
// MonitorBurn without the prediction it returns: that is worked out only
// when a commanded velocity change needs it.
void MonitorBurnStep(Engines& b, double dt, double stackMass, double mainTankMass);

// Reads the number at the start of text: leading blanks skipped, then a plain
// decimal number with optional sign, fraction and exponent (never hexadecimal,
// "inf" or "nan", which would defeat the cut-off tests). 0 when there is none;
// an overflowing exponent gives +-HUGE_VAL.
double ParseDecimal(const char* text);

// Reads the commanded velocity change with ParseDecimal: 0 when the text holds
// no number or one at or below 0, 500000 at or above it.
double ParseCommandedDeltaV(const char* text);

struct BurnPlan {
    double commandedDeltaV = 0.0;  // [m/s]
    double plannedBurnTime = 0.0;  // [s]
    double totalPropellant = 0.0;  // [kg] mtot, by the rocket equation
    double nominalPropellant = 0.0;  // [kg] mnom, for the full-thrust part (< 0: never reaches it)
};

// Plans a burn of commandedDeltaV m/s (already limited) for a stack of M0 kg.
BurnPlan PlanBurnFor(double commandedDeltaV, double M0);

}  // namespace propulsion
