// A commanded burn across a change of the stack: a tank that undocks or is
// deleted during the start-up, or docks at full thrust, changes the stack's
// mass by 91.4 t without burning anything. The velocity change the burn has
// made must not jump with it, so the cut-off still lands on the commanded
// figure, judged by the accelerometer the host integrates; at time
// acceleration 10 a dock that another module makes in its pre-step gives the
// same flight as one made between frames.
#include <cstdio>
#include <string>

#include "flight_fixture.h"

namespace {

enum class Change { UNDOCK, DELETE, DOCK, DOCKED_BY_ANOTHER_MODULE, DOCKED_BEFORE_THE_FRAME };

struct Row {
    const char* name;
    Change change;
    double at;            // [s] after the request
    EngineState during;   // the engine state the change falls in
    int tanksAtStart;
    double accel;         // time acceleration flown
    double commanded;     // [m/s]
};

// A vessel of another module, as heavy as a full tank, that docks its port to
// the Pelmarin's from its own pre-step when given a target. Made after the
// Pelmarin, its pre-step runs after the Pelmarin's, so a whole step of burn
// lies between the Pelmarin's dock event and its rebuild in the next pre-step.
struct Docker : VESSEL3 {
    Docker(OBJHANDLE h, int fm) : VESSEL3(h, fm) {}
    void clbkSetClassCaps(FILEHANDLE) override {
        SetEmptyMass(flight::kTankFull);
        SetSize(5.0);
        CreateDock({0, 0, -2}, {0, 0, -1}, {0, 1, 0});
    }
    void clbkPreStep(double, double, double) override {
        if (target == nullptr) return;
        result = Dock(target, 0, 0);
        target = nullptr;
    }
    OBJHANDLE target = nullptr;
    int result = -1;
};
VESSEL* MakeDocker(OBJHANDLE h, int fm) { return new Docker(h, fm); }
void FreeDocker(VESSEL* v) { delete static_cast<Docker*>(v); }

TEST(StackChangeBurn, CommandedVelocityChangeHoldsAcrossTheChange) {
    const Row rows[] = {
        {"Tank-2 undocked from Tank-1 during the start-up", Change::UNDOCK, 100.0, STARTUP, 2, 1.0, 300.0},
        {"Tank-2 deleted during the start-up", Change::DELETE, 100.0, STARTUP, 2, 1.0, 300.0},
        {"Tank-2 docked to Tank-1 at full thrust", Change::DOCK, 200.0, NOMINAL, 1, 1.0, 300.0},
        // The same 91.4 t docked at the Pelmarin's own port at 1 s a frame:
        // once by the test between two frames, once by the other vessel's
        // module in its pre-step, after the Pelmarin's. Then 41.5 kg burn
        // between the Pelmarin's dock event and its rebuild, on the stack the
        // dock made; taken as burned before the dock (the mass at the event)
        // the burn would be credited 1.8 m/s too little, as burned by the
        // Pelmarin alone (the old list's mass at the rebuild) 1.7 m/s too much.
        {"91.4 t docked to the Pelmarin between frames at full thrust, x10", Change::DOCKED_BEFORE_THE_FRAME, 200.0,
         NOMINAL, 0, 10.0, 1000.0},
        {"91.4 t docked to the Pelmarin by another module in its pre-step at full thrust, x10",
         Change::DOCKED_BY_ANOTHER_MODULE, 200.0, NOMINAL, 0, 10.0, 1000.0},
    };
    double byTheTest = 0.0, byTheModule = 0.0;  // [m/s] the last two rows' figures
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        host::World world(flight::Config(0.1));
        world.RegisterClass("Docker", {&MakeDocker, &FreeDocker});
        flight::TwoTankStack s = flight::MakeTwoTankStack(world);
        Pelmarin* p = s.p;
        ASSERT_NE(p, nullptr);
        if (r.tanksAtStart < 2) {
            world.Delete(s.tank2);
            if (r.tanksAtStart == 0) world.Delete(s.tank1);
            world.Frame();
            ASSERT_NEAR(pelmarin::StackMass(*p, p->stackState), flight::kPelmarinFull + r.tanksAtStart * flight::kTankFull,
                        1.0);
        }
        world.SetTimeAcceleration(r.accel);
        Docker* docker = nullptr;
        const double dvBefore = world.NonGravDeltaV(s.pelmarin);
        std::string command = "BURN FOR DV " + std::to_string(static_cast<int>(r.commanded));
        ASSERT_EQ(world.SendGeneric(s.pelmarin, 11604, 0, command.data()), 1);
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
                    case Change::DOCKED_BEFORE_THE_FRAME:
                    case Change::DOCKED_BY_ANOTHER_MODULE: {
                        // Moving with the Pelmarin, in its attitude, port to port:
                        // the docking itself neither pushes nor turns it.
                        host::VesselSpawn spawn;
                        spawn.name = "Docker-1";
                        spawn.className = "Docker";
                        VESSEL* core = world.Interface(s.pelmarin);
                        const OBJHANDLE earth = oapiGetObjectByName("Earth");
                        core->GetRelativePos(earth, spawn.rpos);
                        oapiGetRelativeVel(s.pelmarin, earth, &spawn.rvel);
                        core->GetGlobalOrientation(spawn.arot);
                        VECTOR3 ahead;
                        core->GlobalRot({0, 0, 14.05 + 2.0}, ahead);
                        spawn.rpos = spawn.rpos + ahead;
                        const OBJHANDLE d = world.CreateVessel(spawn);
                        docker = static_cast<Docker*>(world.Interface(d));
                        if (r.change == Change::DOCKED_BY_ANOTHER_MODULE) {
                            docker->target = s.pelmarin;
                        } else {
                            world.Dock(s.pelmarin, 0, d, 0);
                            docker->result = 0;
                        }
                        break;
                    }
                }
            }
            world.Frame();
            if (changed && p->engines.engineState == OFF) break;
        }
        ASSERT_TRUE(changed);
        if (docker != nullptr) {
            ASSERT_EQ(docker->result, 0) << "docked from its pre-step";
            EXPECT_NEAR(pelmarin::StackMass(*p, p->stackState), p->GetMass() + flight::kTankFull, 1.0) << "in the stack";
        }
        ASSERT_EQ(p->engines.engineState, OFF) << "the burn never ended";
        const double dv = world.NonGravDeltaV(s.pelmarin) - dvBefore;
        std::printf("%s: %.4f m/s by the accelerometer\n", r.name, dv);
        if (r.accel == 1.0) {
            EXPECT_NEAR(dv, r.commanded, 0.005 * r.commanded);
        } else {
            // Within a frame's worth of full thrust on the docked stack:
            // 333 kN x 1 s / 186 t.
            EXPECT_NEAR(dv, r.commanded, 1.8);
        }
        (r.change == Change::DOCKED_BY_ANOTHER_MODULE ? byTheModule : byTheTest) = dv;
    }
    // The same flight whoever made the dock.
    EXPECT_NEAR(byTheModule, byTheTest, 0.2);
}

}  // namespace
