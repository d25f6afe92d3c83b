// Worlds for flight tests of the propulsion and safety stages: a Pelmarin
// alone or docked to a row of Brantovelmisar tanks, flown frame by frame in
// the host with the built modules.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "Pelmarin.h"
#include "world.h"

namespace flight {

constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;   // [m]
constexpr double ve = 9.81 * 819.0;          // [m/s] main-engine exhaust velocity
constexpr double kFullThrust = 111000.0;     // [N] per engine
// Masses as the two classes are built: dry plus both tanks full.
constexpr double kPelmarinFull = 33700.0 + 59400.0 + 3600.0;  // [kg] 96700
constexpr double kTankFull = 21400.0 + 69900.0 + 100.0;       // [kg] 91400

inline host::WorldConfig Config(double step = 0.1) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.step = step;
    return cfg;
}

inline host::VesselSpawn Orbiting(const std::string& name, const std::string& className, double altitude) {
    host::VesselSpawn s;
    s.name = name;
    s.className = className;
    host::CircularOrbit(kEarthGM, kEarthRadius, altitude, s.rpos, s.rvel);
    return s;
}

inline Pelmarin* AsPelmarin(host::World& world, OBJHANDLE h) { return static_cast<Pelmarin*>(world.Interface(h)); }

// Mass in the first propellant resource of a vessel [kg].
inline double FirstTank(VESSEL* v) { return v->GetPropellantMass(v->GetPropellantHandleByIndex(0)); }

// Pelmarin dock 0 to Tank-1's aft port (1), Tank-1's forward port (0) to
// Tank-2's aft port, in a 300 km circular orbit; one frame flown so that the
// Pelmarin has rebuilt its stack.
struct TwoTankStack {
    OBJHANDLE pelmarin = nullptr, tank1 = nullptr, tank2 = nullptr;
    Pelmarin* p = nullptr;
    VESSEL* t1 = nullptr;
    VESSEL* t2 = nullptr;
};

inline TwoTankStack MakeTwoTankStack(host::World& world) {
    TwoTankStack s;
    s.pelmarin = world.CreateVessel(Orbiting("Pelmarin-1", "Pelmarin", 300000.0));
    s.tank1 = world.CreateVessel(Orbiting("Tank-1", "Brantovelmisar", 300000.0));
    s.tank2 = world.CreateVessel(Orbiting("Tank-2", "Brantovelmisar", 300000.0));
    world.Dock(s.pelmarin, 0, s.tank1, 1);
    world.Dock(s.tank1, 0, s.tank2, 1);
    world.Frame();
    s.p = AsPelmarin(world, s.pelmarin);
    s.t1 = world.Interface(s.tank1);
    s.t2 = world.Interface(s.tank2);
    return s;
}

// Level the host applied to a thruster in the last physics step.
inline double Applied(host::World& world, OBJHANDLE h, THRUSTER_HANDLE th) { return world.AppliedThrusterLevel(h, th); }

}  // namespace flight
