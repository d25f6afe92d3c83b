// Propellant drawdown from the other vessels of the stack into the core's main
// tank: the sequence, the 48 kg bound, emptied sources, and sources that left
// or were deleted since the sequence was built.
#include <string>
#include <vector>

#include "../vessel/pelmarin_fixture.h"
#include "stack/drawdown.h"
#include "test_vessels.h"

namespace {

using spine::AsPelmarin;
using testvessels::Layout;

std::vector<std::string> SequenceNames(const Pelmarin& p) {
    std::vector<std::string> out;
    for (const auto& s : p.stackState.drawdownSequence) out.push_back(s.name);
    return out;
}

class Drawdown : public ::testing::Test {
protected:
    Drawdown() {
        Layout keg;
        keg.tanks = {{1000.0, 500.0}, {1000.0, 1000.0}};
        testvessels::RegisterLayout(world, "Keg", 0, keg);
        Layout dry;  // first tank empty, second full
        dry.tanks = {{1000.0, 0.0}, {1000.0, 1000.0}};
        testvessels::RegisterLayout(world, "Dry", 1, dry);
        Layout bare;  // no tanks at all
        testvessels::RegisterLayout(world, "Bare", 2, bare);
    }
    OBJHANDLE Make(const std::string& name, const std::string& cls, double x) {
        return world.CreateVessel(testvessels::Parked(name, cls, x));
    }
    double Main() const { return v->GetPropellantMass(p->body.mainTank); }
    double Source(OBJHANDLE k, int tank = 0) const {
        VESSEL* kv = world.Interface(k);
        return kv->GetPropellantMass(kv->GetPropellantHandleByIndex(tank));
    }
    void SetSource(OBJHANDLE k, double m) {
        VESSEL* kv = world.Interface(k);
        kv->SetPropellantMass(kv->GetPropellantHandleByIndex(0), m);
    }
    // One transfer step with the main tank `deficit` kg below its capacity.
    void Step(double deficit) {
        v->SetPropellantMass(p->body.mainTank, 59400.0 - deficit);
        pelmarin::DrawDownPropellant(*p, p->stackState, p->body.mainTank, Main(), 59400.0);
    }

    host::World world{spine::TestConfig()};
    OBJHANDLE h = world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    VESSEL* v = world.Interface(h);
    Pelmarin* p = AsPelmarin(world, h);
};

TEST_F(Drawdown, CoreAloneHoldsOnlyItselfAndDrawsNothing) {
    world.Frame();
    EXPECT_EQ(SequenceNames(*p), std::vector<std::string>{"Pelmarin-1"});
    EXPECT_EQ(p->stackState.drawdownSequence[0].vessel, v);
    Step(100.0);
    EXPECT_EQ(Main(), 59300.0);
}

TEST_F(Drawdown, SequenceFollowsTheStackAndSkipsEmptyFirstTanks) {
    OBJHANDLE hub = Make("Hub", "Keg", 1), dry = Make("Dry-1", "Dry", 2), bare = Make("Bare-1", "Bare", 3),
              far = Make("Far", "Keg", 4);
    world.Dock(h, 0, hub, 1);
    world.Dock(hub, 0, dry, 1);
    world.Dock(dry, 0, bare, 1);
    world.Dock(bare, 0, far, 1);
    world.Frame();
    ASSERT_EQ(p->stackState.stackList.size(), 5u);
    EXPECT_EQ(SequenceNames(*p), (std::vector<std::string>{"Hub", "Far", "Pelmarin-1"}));
    // The dry vessel's full second tank is never drawn from.
    // Eleven steps empty the hub (10 x 48 kg, then its last 20 kg), four more
    // draw from the far keg.
    for (int i = 0; i < 15; ++i) Step(48.0);
    EXPECT_EQ(Source(dry, 1), 1000.0);
    EXPECT_EQ(Source(dry, 0), 0.0);
    EXPECT_EQ(Source(hub), 0.0);
    EXPECT_EQ(Source(far), 500.0 - 4 * 48.0);
}

TEST_F(Drawdown, TransferStepBounds) {
    OBJHANDLE k = Make("Keg-1", "Keg", 1);
    world.Dock(h, 0, k, 1);
    world.Frame();
    struct Row {
        double deficit, source;   // [kg] before the step
        double moved;             // [kg]
        bool sourceStays;
    };
    const Row rows[] = {
        {100.0, 30.0, 30.0, false},   // source emptied and dropped
        {100.0, 500.0, 48.0, true},   // bounded at 48 kg
        {30.0, 500.0, 30.0, true},    // bounded by what the main tank lacks
        {48.0, 48.0, 48.0, false},    // exactly the need: emptied
        {0.0, 500.0, 0.0, true},      // full main tank: nothing
        {100.0, 0.0, 0.0, false},     // found empty: dropped, nothing moves
    };
    for (const Row& row : rows) {
        pelmarin::BuildDrawdownSequence(*p, p->engines, p->stackState);
        SetSource(k, row.source);
        Step(row.deficit);
        EXPECT_DOUBLE_EQ(Main(), 59400.0 - row.deficit + row.moved) << row.deficit << " short, " << row.source;
        EXPECT_DOUBLE_EQ(Source(k), row.source - row.moved) << row.deficit << " short, " << row.source;
        EXPECT_EQ(p->stackState.drawdownSequence.size(), row.sourceStays ? 2u : 1u) << row.deficit << " short, " << row.source;
    }
}

TEST_F(Drawdown, OneSourcePerStepNearestFirst) {
    OBJHANDLE a = Make("A", "Keg", 1), b = Make("B", "Keg", 2);
    world.Dock(h, 0, a, 1);
    world.Dock(a, 0, b, 1);
    world.Frame();
    ASSERT_EQ(SequenceNames(*p), (std::vector<std::string>{"A", "B", "Pelmarin-1"}));
    SetSource(a, 20.0);
    Step(100.0);
    EXPECT_EQ(Source(a), 0.0);
    EXPECT_EQ(Source(b), 500.0) << "the next source waits for the next step";
    EXPECT_EQ(Main(), 59300.0 + 20.0);
    Step(100.0);
    EXPECT_EQ(Source(b), 452.0);
    // A refilled source is not taken back before the next rebuild.
    SetSource(a, 300.0);
    Step(100.0);
    EXPECT_EQ(Source(a), 300.0);
    EXPECT_EQ(Source(b), 404.0);
}

TEST_F(Drawdown, SourceDeletedSinceTheRebuildIsDroppedUntouched) {
    OBJHANDLE a = Make("A", "Keg", 1), b = Make("B", "Keg", 2);
    world.Dock(h, 0, a, 1);
    world.Dock(a, 0, b, 1);
    world.Frame();
    ASSERT_EQ(p->stackState.drawdownSequence.size(), 3u);
    world.Delete(a);
    world.Frame();
    ASSERT_EQ(world.Interface(a), nullptr);
    // Suppose the rebuild has not happened yet: the sequence still names A.
    p->stackState.stackChanged = false;
    ASSERT_EQ(SequenceNames(*p), (std::vector<std::string>{"A", "B", "Pelmarin-1"}));
    Step(100.0);
    EXPECT_EQ(Main(), 59300.0) << "nothing moves in the step that drops it";
    EXPECT_EQ(SequenceNames(*p), (std::vector<std::string>{"B", "Pelmarin-1"}));
    // B left with A (it was joined through it): dropped too, though it still exists.
    Step(100.0);
    EXPECT_EQ(Source(b), 500.0);
    EXPECT_EQ(SequenceNames(*p), std::vector<std::string>{"Pelmarin-1"});
}

TEST_F(Drawdown, SourceThatUndockedIsNotDrawnFrom) {
    OBJHANDLE a = Make("A", "Keg", 1), b = Make("B", "Keg", 2);
    world.Dock(h, 0, a, 1);
    world.Dock(a, 0, b, 1);
    world.Frame();
    world.Undock(a, 0);  // B leaves; A stays
    p->stackState.stackChanged = false;
    SetSource(a, 10.0);
    Step(100.0);
    EXPECT_EQ(Source(a), 0.0);
    Step(100.0);
    EXPECT_EQ(Source(b), 500.0) << "B still exists, but is no longer in the stack";
    EXPECT_EQ(Main(), 59300.0);
    EXPECT_EQ(SequenceNames(*p), std::vector<std::string>{"Pelmarin-1"});
    // Docking further out reaches only A and B, yet the next frame rebuilds.
    world.Frame();
    world.Dock(a, 0, b, 1);
    EXPECT_FALSE(p->stackState.stackChanged);
    world.Frame();
    EXPECT_EQ(SequenceNames(*p), (std::vector<std::string>{"B", "Pelmarin-1"})) << "A is empty now";
}

// With the host's stack counter a source is asked whether it is still usable
// only after the stack changed somewhere; without one (a host that lacks it),
// every step. Either way, once it has been drawn from, it must still be
// dropped untouched when it parts two levels down (no event reaches the core)
// or is deleted.
class DrawdownCounter : public Drawdown, public ::testing::WithParamInterface<bool> {
protected:
    DrawdownCounter() {
        if (!GetParam()) p->stackState.stackGeneration = stack::StackGeneration::None();
    }
};
INSTANTIATE_TEST_SUITE_P(HostCounter, DrawdownCounter, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Counted" : "Walked"; });

TEST_P(DrawdownCounter, ASourceAlreadyDrawnFromIsDroppedWhenItLeavesOrIsDeleted) {
    OBJHANDLE a = Make("A", "Dry", 1), b = Make("B", "Keg", 2);
    world.Dock(h, 0, a, 1);
    world.Dock(a, 0, b, 1);
    world.Frame();
    ASSERT_EQ(SequenceNames(*p), (std::vector<std::string>{"B", "Pelmarin-1"}));
    Step(100.0);
    ASSERT_EQ(Source(b), 452.0);

    world.Undock(a, 0);
    EXPECT_FALSE(p->stackState.stackChanged);
    Step(100.0);
    EXPECT_EQ(Source(b), 452.0) << "parted from A";
    EXPECT_EQ(Main(), 59300.0);
    EXPECT_EQ(SequenceNames(*p), std::vector<std::string>{"Pelmarin-1"});
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: drawdown source B -> Pelmarin-1")) << "the source left";

    // Back two levels down after a frame without it: the next rebuild takes it again.
    world.Frame();
    world.Dock(a, 0, b, 1);
    world.Frame();
    Step(100.0);
    ASSERT_EQ(Source(b), 404.0);
    world.Delete(b);
    world.Frame();
    p->stackState.stackChanged = false;  // as if the rebuild had not happened yet
    Step(100.0);
    EXPECT_EQ(Main(), 59300.0) << "deleted";
    EXPECT_EQ(SequenceNames(*p), std::vector<std::string>{"Pelmarin-1"});
}

TEST_F(Drawdown, SequenceAfterAFrameWithADeletedSourceIsRebuiltWithoutIt) {
    OBJHANDLE a = Make("A", "Keg", 1);
    world.Dock(h, 0, a, 1);
    world.Frame();
    world.Delete(a);
    world.Frame();  // deletion at the end of this frame undocks and flags the stack
    EXPECT_TRUE(p->stackState.stackChanged);
    p->engines.engineState = NOMINAL;
    p->engines.reactorThrust = 50000.0;
    v->SetPropellantMass(p->body.mainTank, 59000.0);
    world.Frame();
    EXPECT_EQ(SequenceNames(*p), std::vector<std::string>{"Pelmarin-1"});
    EXPECT_LE(Main(), 59000.0);
    // The rebuild during the burn names the source it lost.
    EXPECT_TRUE(world.LogContains("Pelmarin-1: event: drawdown source A -> Pelmarin-1"));
}

}  // namespace
