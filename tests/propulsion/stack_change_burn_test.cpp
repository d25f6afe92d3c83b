// A commanded burn across a change of the stack: a tank that undocks or is
// deleted during the start-up, or docks at full thrust, changes the stack's
// mass by 91.4 t without burning anything. The velocity change the burn has
// made must not jump with it, so the cut-off still lands on the commanded
// 300 m/s, judged by the accelerometer the host integrates.
#include <cstdio>
#include <string>

#include "flight_fixture.h"

namespace {

enum class Change { UNDOCK, DELETE, DOCK };

struct Row {
    const char* name;
    Change change;
    double at;            // [s] after the request
    EngineState during;   // the engine state the change falls in
    int tanksAtStart;
};

TEST(StackChangeBurn, CommandedVelocityChangeHoldsAcrossTheChange) {
    const Row rows[] = {
        {"Tank-2 undocked from Tank-1 during the start-up", Change::UNDOCK, 100.0, STARTUP, 2},
        {"Tank-2 deleted during the start-up", Change::DELETE, 100.0, STARTUP, 2},
        {"Tank-2 docked to Tank-1 at full thrust", Change::DOCK, 200.0, NOMINAL, 1},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host::World world(flight::Config(0.1));
        flight::TwoTankStack s = flight::MakeTwoTankStack(world);
        Pelmarin* p = s.p;
        ASSERT_NE(p, nullptr);
        if (r.tanksAtStart == 1) {
            world.Delete(s.tank2);
            world.Frame();
            ASSERT_NEAR(pelmarin::StackMass(*p, p->stackState), flight::kPelmarinFull + flight::kTankFull, 1.0);
        }
        const double dvBefore = world.NonGravDeltaV(s.pelmarin);
        char command[] = "BURN FOR DV 300";
        ASSERT_EQ(world.SendGeneric(s.pelmarin, 11604, 0, command), 1);
        const double t0 = world.SimTime();
        bool changed = false;
        for (int frame = 0; frame < 20000; ++frame) {
            if (!changed && world.SimTime() - t0 >= r.at) {
                ASSERT_EQ(p->engines.engineState, r.during);
                changed = true;
                switch (r.change) {
                    case Change::UNDOCK: world.Undock(s.tank1, 0); break;
                    case Change::DELETE: world.Delete(s.tank2); break;
                    case Change::DOCK: {
                        // A fresh full tank moving with the stack, so that the
                        // docking itself gives no push.
                        host::VesselSpawn spawn = flight::Orbiting("Tank-2", "Brantovelmisar", 300000.0);
                        VESSEL* core = world.Interface(s.pelmarin);
                        core->GetRelativePos(oapiGetObjectByName("Earth"), spawn.rpos);
                        core->GetRelativeVel(oapiGetObjectByName("Earth"), spawn.rvel);
                        spawn.rpos = spawn.rpos + VECTOR3{0, 100, 0};
                        s.tank2 = world.CreateVessel(spawn);
                        world.Dock(s.tank1, 0, s.tank2, 1);
                        break;
                    }
                }
            }
            world.Frame();
            if (changed && p->engines.engineState == OFF) break;
        }
        ASSERT_TRUE(changed);
        ASSERT_EQ(p->engines.engineState, OFF) << "the burn never ended";
        const double dv = world.NonGravDeltaV(s.pelmarin) - dvBefore;
        std::printf("%s: %.2f m/s by the accelerometer\n", r.name, dv);
        EXPECT_NEAR(dv, 300.0, 1.5);  // 0.5 %
    }
}

}  // namespace
