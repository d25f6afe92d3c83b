// A Pelmarin with a row of Brantovelmisar inline tanks docked ahead of it, for
// the tests of the stack-wide RCS strings.
#pragma once

#include <string>
#include <vector>

#include "../vessel/pelmarin_fixture.h"

namespace rcsfix {

constexpr double kPelmarinFull = 33700.0 + 59400.0 + 3600.0;  // [kg] dry plus both tanks full
constexpr double kTankFull = 21400.0 + 69900.0 + 100.0;       // [kg]
constexpr double kRcsThrust = 200.0;                          // [N] each of R1..R18
constexpr double kRcsFlow = 200.0 / (9.81 * 320.0);           // [kg/s] each at full thrust
// Tank k (from 0) sits 22.2 + 16.3 k m ahead of the core: the core's dock at
// 14.05, each tank's docks 8.15 either side of its centre.
inline double TankOffset(int k) { return 14.05 + 8.15 + 16.3 * k; }

struct RcsStack {
    OBJHANDLE core = nullptr;
    std::vector<OBJHANDLE> tanks;
    Pelmarin* p = nullptr;
};

// The core's dock 0 to the first tank's aft port 1, each tank's forward port 0
// to the next one's aft port; one frame flown, so the stack is rebuilt.
inline RcsStack MakeStack(host::World& world, int tanks) {
    RcsStack s;
    s.core = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    OBJHANDLE prev = s.core;
    for (int k = 0; k < tanks; ++k) {
        OBJHANDLE t = world.CreateVessel(spine::Orbiting("Tank-" + std::to_string(k + 1), "Brantovelmisar"));
        world.Dock(prev, 0, t, 1);
        s.tanks.push_back(t);
        prev = t;
    }
    world.Frame();
    s.p = spine::AsPelmarin(world, s.core);
    return s;
}

}  // namespace rcsfix
