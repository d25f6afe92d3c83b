// The example scenarios flown: a Pelmarin alone in orbit, and a Pelmarin with
// two inline tanks in a row, whose stack and drawdown sequence follow the
// tanks leaving and coming back.
#include <string>
#include <vector>

#include "../vessel/pelmarin_fixture.h"

namespace {

using spine::AsPelmarin;

std::string Scenario(const char* name) { return std::string(TEST_SOURCE_DIR) + "/scenarios/" + name; }

std::vector<std::string> StackNames(const Pelmarin& p) {
    std::vector<std::string> out;
    for (const auto& r : p.stackState.stackList) out.push_back(r.name);
    return out;
}
std::vector<std::string> DrawdownNames(const Pelmarin& p) {
    std::vector<std::string> out;
    for (const auto& s : p.stackState.drawdownSequence) out.push_back(s.name);
    return out;
}

TEST(Scenarios, PelmarinAloneInOrbit) {
    host::World world(spine::TestConfig());
    world.LoadScenario(Scenario("pelmarin-orbit.scn"));
    OBJHANDLE h = world.VesselByName("Pelmarin-1");
    ASSERT_NE(h, nullptr);
    Pelmarin* p = AsPelmarin(world, h);
    EXPECT_FALSE(p->safety.launchMode);
    EXPECT_FALSE(p->safety.checkoutMode);
    world.RunUntil(30.0);
    EXPECT_EQ(StackNames(*p), std::vector<std::string>{"Pelmarin-1"});
    EXPECT_NEAR(world.Interface(h)->GetAltitude(), 400000.0, 50.0);
    EXPECT_NEAR(p->body.missionTime, 30.0, 1e-6);
    EXPECT_NEAR(world.Interface(h)->GetFuelMass(), 63000.0, 0.01);  // less the hydrogen boiled off
}

#ifdef HAVE_BRANTOVELMISAR
TEST(Scenarios, TwoTanksInARow) {
    host::World world(spine::TestConfig());
    world.LoadScenario(Scenario("pelmarin-two-tanks.scn"));
    OBJHANDLE h = world.VesselByName("Pelmarin-1");
    OBJHANDLE t1 = world.VesselByName("Tank-1");
    OBJHANDLE t2 = world.VesselByName("Tank-2");
    ASSERT_TRUE(h && t1 && t2);
    Pelmarin* p = AsPelmarin(world, h);
    world.Frame();
    const std::vector<std::string> all{"Pelmarin-1", "Tank-1", "Tank-2"};
    EXPECT_EQ(StackNames(*p), all);
    ASSERT_EQ(p->stackState.stackList.size(), 3u);
    EXPECT_EQ(p->stackState.stackList[1].parentPort, 0);
    EXPECT_EQ(p->stackState.stackList[1].ownPort, 1);
    EXPECT_EQ(p->stackState.stackList[2].parent, world.Interface(t1));
    EXPECT_EQ(p->stackState.stackList[2].parentPort, 0);
    EXPECT_EQ(p->stackState.stackList[2].ownPort, 1);
    EXPECT_EQ(DrawdownNames(*p), (std::vector<std::string>{"Tank-1", "Tank-2", "Pelmarin-1"}));

    // The mission: Tank-2 leaves and comes back; only the two tanks get events.
    world.Undock(t1, 0);
    EXPECT_FALSE(p->stackState.stackChanged);
    world.Frame();
    EXPECT_EQ(StackNames(*p), (std::vector<std::string>{"Pelmarin-1", "Tank-1"}));
    EXPECT_EQ(DrawdownNames(*p), (std::vector<std::string>{"Tank-1", "Pelmarin-1"}));
    world.Dock(t1, 0, t2, 1);
    world.Frame();
    EXPECT_EQ(StackNames(*p), all);

    // A running engine tops the main tank up from Tank-1, 48 kg a frame.
    VESSEL* core = world.Interface(h);
    VESSEL* tank1 = world.Interface(t1);
    PROPELLANT_HANDLE t1Main = tank1->GetPropellantHandleByIndex(0);
    const double before = tank1->GetPropellantMass(t1Main);
    core->SetPropellantMass(p->body.mainTank, 59000.0);
    p->engines.engineState = NOMINAL;
    p->engines.reactorThrust = 50000.0;
    world.RunFrames(3);
    EXPECT_DOUBLE_EQ(tank1->GetPropellantMass(t1Main), before - 3 * 48.0);
    EXPECT_DOUBLE_EQ(world.Interface(t2)->GetPropellantMass(world.Interface(t2)->GetPropellantHandleByIndex(0)),
                     69900.0);
}
#endif

}  // namespace
