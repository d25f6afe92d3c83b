// The state of the three main engines: reactors, the burn under way, and
// thrust vector control. The reactor and burn logic (reactor.h, burn.h) and
// the vessel's engine stages work on it in place.
#pragma once

#include <limits>

#include "enums.h"
#include "hostapi.h"

namespace propulsion {

struct Engines {
    // Reactors: thrust, period, engine state, xenon, lifetime.
    double reactorThrust = 0.0;        // [N] each main engine, 0..111000
    double reactorPeriod = 0.0;        // [s] e-folding time of the power
    EngineState engineState = OFF;
    double xenonLevel = 0.0;           // fraction 0..1
    double engineLifetime = 5.0 * 3600.0;  // [s] of full-thrust running left

    // The burn: its velocity change, start mass, cut-off, plan and ullage.
    double burnDeltaV = 0.0;           // [m/s] since burn start
    double burnStartMass = 0.0;        // [kg] stack mass at burn start; <= 0 means not recorded
    double commandedDeltaV = 0.0;      // [m/s]; 0: no automatic cut-off
    double plannedBurnTime = 0.0;      // [s]
    bool fuelLowShutdown = false;      // the last shutdown was forced by low propellant
    double ullageTimer = 0.0;          // [s] remaining ullage time

    // Thrust vector control: the gimbal of each engine and its selection.
    double tvcPitch[3] = {0.0, 0.0, 0.0};  // [deg] per engine
    double tvcYaw[3] = {0.0, 0.0, 0.0};    // [deg]
    bool tvcSelected[3] = {false, false, false};
    // The gimbal angles each engine's thruster direction was last set from
    // (valid false: set otherwise since), and the direction of the last pair
    // worked out.
    struct GimbalApplied {
        bool valid = false;
        double pitch = 0.0, yaw = 0.0;  // [deg]
    } gimbalApplied[3];
    double gimbalDirectionPitch = std::numeric_limits<double>::quiet_NaN();  // [deg]
    double gimbalDirectionYaw = std::numeric_limits<double>::quiet_NaN();    // [deg]
    VECTOR3 gimbalDirection{0, 0, 1};
    // ALICE, BETTY, CLARA as the host made them.
    THRUSTER_HANDLE engineThrusters[3] = {nullptr, nullptr, nullptr};
};

}  // namespace propulsion
