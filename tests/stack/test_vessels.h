// Vessel classes defined by the tests, for stack geometries the two modules do
// not make on their own: hubs with many docks and attachment points, tanks with
// chosen loads, thrusters in chosen groups, and a vessel whose interface
// reports another vessel's ports (its docks do not lead back).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "world.h"

namespace testvessels {

struct TankSpec {
    double capacity;    // [kg]
    double mass;        // [kg]
    double efficiency = 1.0;
};

struct ThrusterSpec {
    VECTOR3 pos, dir;
    double max0;                    // [N]
    int tank;                       // index into the tanks, -1 for none
    double isp0;                    // [m/s]
    std::vector<THGROUP_TYPE> groups;
};

struct Layout {
    double emptyMass = 1000.0;  // [kg]
    std::vector<TankSpec> tanks;
    int docks = 2;              // dock 0 forward, 1 aft, 2 right, 3 left
    double dockOffset = 5.0;    // [m] of docks 0 and 1 along z
    int parentPoints = 0;       // attachment points by which it hangs on a parent
    int childPoints = 0;        // attachment points that hold children
    std::vector<ThrusterSpec> thrusters;
};

// Geometry of dock i and of attachment point i (vessel frame).
inline void DockGeometry(int i, double offset, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) {
    const VECTOR3 kPos[4] = {{0, 0, offset}, {0, 0, -offset}, {5, 0, 0}, {-5, 0, 0}};
    static const VECTOR3 kDir[4] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}};
    pos = kPos[i % 4];
    dir = kDir[i % 4];
    rot = {0, 1, 0};
}
inline void AttachGeometry(bool toParent, int i, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) {
    const double side = toParent ? -1.0 : 1.0;
    pos = {3.0 * i, side * 4.0, 0};
    dir = {0, side, 0};
    rot = {0, 0, 1};
}

// Builds the layout on the vessel behind v (which may be bound to any handle).
inline void BuildLayout(VESSEL& v, const Layout& l) {
    v.SetEmptyMass(l.emptyMass);
    v.SetSize(5.0);
    v.SetPMI(_V(4, 4, 2));
    std::vector<PROPELLANT_HANDLE> tanks;
    for (const TankSpec& t : l.tanks) tanks.push_back(v.CreatePropellantResource(t.capacity, t.mass, t.efficiency));
    for (int i = 0; i < l.docks; ++i) {
        VECTOR3 pos, dir, rot;
        DockGeometry(i, l.dockOffset, pos, dir, rot);
        v.CreateDock(pos, dir, rot);
    }
    for (bool toParent : {true, false}) {
        const int n = toParent ? l.parentPoints : l.childPoints;
        for (int i = 0; i < n; ++i) {
            VECTOR3 pos, dir, rot;
            AttachGeometry(toParent, i, pos, dir, rot);
            v.CreateAttachment(toParent, pos, dir, rot, toParent ? "P" : "C");
        }
    }
    std::vector<std::vector<THRUSTER_HANDLE>> byGroup(15);
    for (const ThrusterSpec& t : l.thrusters) {
        THRUSTER_HANDLE th =
            v.CreateThruster(t.pos, t.dir, t.max0, t.tank >= 0 ? tanks[t.tank] : nullptr, t.isp0);
        for (THGROUP_TYPE g : t.groups) byGroup[g].push_back(th);
    }
    for (int g = 0; g < 15; ++g) {
        if (!byGroup[g].empty()) {
            v.CreateThrusterGroup(byGroup[g].data(), static_cast<int>(byGroup[g].size()), static_cast<THGROUP_TYPE>(g));
        }
    }
}

class TestVessel : public VESSEL3 {
public:
    TestVessel(OBJHANDLE h, int fm, const Layout& l) : VESSEL3(h, fm), layout_(l) {}
    void clbkSetClassCaps(FILEHANDLE) override { BuildLayout(*this, layout_); }

private:
    Layout layout_;
};

// A vessel whose interface is bound to another vessel (the decoy): every query
// through it reports the decoy's docks and attachments, so nothing it reports
// leads back to the vessels actually joined to it. Its own ports are made on
// its real record.
class LiarVessel : public VESSEL3 {
public:
    LiarVessel(OBJHANDLE decoy, OBJHANDLE real, const Layout& l) : VESSEL3(decoy, 1), real_(real), layout_(l) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        VESSEL3 self(real_, 1);
        BuildLayout(self, layout_);
    }

private:
    OBJHANDLE real_;
    Layout layout_;
};

// Layouts and decoys by slot; each slot is one registered class.
inline std::array<Layout, 8>& Layouts() {
    static std::array<Layout, 8> layouts;
    return layouts;
}
inline OBJHANDLE& LiarDecoy() {
    static OBJHANDLE decoy = nullptr;
    return decoy;
}

template <int Slot>
VESSEL* InitSlot(OBJHANDLE h, int fm) {
    return new TestVessel(h, fm, Layouts()[Slot]);
}
inline VESSEL* InitLiar(OBJHANDLE h, int) { return new LiarVessel(LiarDecoy(), h, Layouts()[7]); }
inline void ExitAny(VESSEL* v) { delete v; }

// Registers className with layout l in slot (0..6).
inline void RegisterLayout(host::World& world, const std::string& className, int slot, const Layout& l) {
    static const VesselInitFunc kInits[7] = {InitSlot<0>, InitSlot<1>, InitSlot<2>, InitSlot<3>,
                                             InitSlot<4>, InitSlot<5>, InitSlot<6>};
    Layouts()[slot] = l;
    world.RegisterClass(className, host::VesselClass{kInits[slot], ExitAny});
}

// Registers className as the lying class, reporting decoy's ports.
inline void RegisterLiar(host::World& world, const std::string& className, const Layout& l, OBJHANDLE decoy) {
    Layouts()[7] = l;
    LiarDecoy() = decoy;
    world.RegisterClass(className, host::VesselClass{InitLiar, ExitAny});
}

// A vessel of className at rest far from everything else (x spreads them).
inline host::VesselSpawn Parked(const std::string& name, const std::string& className, double x) {
    host::VesselSpawn s;
    s.name = name;
    s.className = className;
    s.rpos = {6371000.0 + 400000.0, 1000.0 * x, 0};
    s.rvel = {0, 0, 7668.6};
    return s;
}

}  // namespace testvessels
