// Stacks for the RCS recomputation's figures: the Pelmarin with vessels of a
// class docked in a row ahead of it, among them the Hauler, which carries the
// Pelmarin's own RCS layout so that all its thrusters take part.
#pragma once

#include <string>

#include "Pelmarin.h"
#include "rcs_layout.h"
#include "world.h"

namespace bench {

// A vessel with the Pelmarin's RCS layout (200 N, one tank) and a dock at each
// end, so that every thruster is a candidate of every role.
class Hauler : public VESSEL3 {
public:
    using VESSEL3::VESSEL3;
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(10000.0);
        SetSize(5.0);
        SetPMI(_V(20, 20, 8));
        PROPELLANT_HANDLE tank = CreatePropellantResource(2000.0, 2000.0, 1.0);
        CreateDock(_V(0, 0, 8), _V(0, 0, 1), _V(0, 1, 0));
        CreateDock(_V(0, 0, -8), _V(0, 0, -1), _V(0, 1, 0));
        THRUSTER_HANDLE th[shared::kRcsThrusterCount];
        for (int i = 0; i < shared::kRcsThrusterCount; ++i) {
            th[i] = CreateThruster(shared::kRcsThrusters[i].pos, shared::kRcsThrusters[i].dir, 200.0, tank, 3139.2);
        }
        for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
            THRUSTER_HANDLE members[4];
            for (int k = 0; k < g.count; ++k) members[k] = th[g.members[k]];
            CreateThrusterGroup(members, g.count, g.type);
        }
    }
};
inline VESSEL* InitHauler(OBJHANDLE h, int fm) { return new Hauler(h, fm); }
inline void ExitHauler(VESSEL* v) { delete v; }

inline host::WorldConfig Config() {
    host::WorldConfig cfg;
    cfg.modulesDir = BENCH_MODULES_DIR;
    return cfg;
}

inline host::VesselSpawn Orbiting(const std::string& name, const std::string& cls) {
    host::VesselSpawn s;
    s.name = name;
    s.className = cls;
    host::CircularOrbit(3.986004418e14, 6371000.0, 400000.0, s.rpos, s.rvel);
    return s;
}

// The core and vessels - 1 others of cls in a row ahead, one frame flown.
inline Pelmarin* MakeStack(host::World& world, int vessels, const std::string& cls) {
    world.RegisterClass("Hauler", host::VesselClass{InitHauler, ExitHauler});
    OBJHANDLE core = world.CreateVessel(Orbiting("Pelmarin-1", "Pelmarin"));
    OBJHANDLE prev = core;
    for (int k = 1; k < vessels; ++k) {
        OBJHANDLE v = world.CreateVessel(Orbiting(cls + "-" + std::to_string(k), cls));
        world.Dock(prev, 0, v, 1);
        prev = v;
    }
    world.Frame();
    return static_cast<Pelmarin*>(world.Interface(core));
}

}  // namespace bench
