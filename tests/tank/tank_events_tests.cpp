// Docking switches a tank's beacons; keys and generic messages get the
// tank's fixed replies.
#include "tank_fixture.h"

namespace tanktest {
namespace {

class TankEvents : public TankFixture {};

TEST_F(TankEvents, BeaconsOffWhileAPortIsDockedOnWhenThatPortIsFreed) {
    MakeWorld();
    OBJHANDLE a = SpawnInOrbit("A", 300e3);
    OBJHANDLE b = SpawnInOrbit("B", 300.2e3);
    OBJHANDLE c = SpawnInOrbit("C", 300.4e3);
    W().Frame();
    ASSERT_TRUE(AllBeaconsActive(a));

    W().Dock(a, 0, b, 1);  // A forward to B aft
    EXPECT_FALSE(AnyBeaconActive(a));
    EXPECT_FALSE(AnyBeaconActive(b));
    EXPECT_TRUE(AllBeaconsActive(c));

    W().Dock(a, 1, c, 0);  // A aft to C forward
    EXPECT_FALSE(AnyBeaconActive(a));
    EXPECT_FALSE(AnyBeaconActive(c));
    W().Frame();

    // Freeing A's aft port lights A although its forward port is still docked.
    W().Undock(a, 1);
    EXPECT_TRUE(AllBeaconsActive(a));
    EXPECT_TRUE(AllBeaconsActive(c));
    EXPECT_FALSE(AnyBeaconActive(b));
    W().Frame();

    W().Undock(a, 0);
    EXPECT_TRUE(AllBeaconsActive(a));
    EXPECT_TRUE(AllBeaconsActive(b));
}

TEST_F(TankEvents, GenericMessagesGetFixedAnswers) {
    MakeWorld();
    OBJHANDLE t = SpawnInOrbit("T1", 300e3);
    char text[] = "BEACONS OFF";
    struct Case { int msg, prm, reply; };
    const Case cases[] = {
        {11597, 0, 2}, {11597, 1, 5}, {11597, 2, -1},
        {11598, 0, 2}, {11598, 1, 8}, {11598, -1, -1},
        {11599, 0, -1}, {11599, 1, 6},
        {11600, 0, -1}, {11601, 1, -1},
        {11602, 0, 0}, {11602, 12345, 0}, {11602, -7, 0},
        {11603, 0, 3}, {11603, 1, -1},
        {11604, 0, -1}, {11604, 1, -1},  // the core's command message: a tank has no interpreter
        {0, 0, -1}, {11596, 0, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(W().SendGeneric(t, c.msg, c.prm, text), c.reply) << c.msg << " " << c.prm;
        EXPECT_EQ(W().SendGeneric(t, c.msg, c.prm, nullptr), c.reply) << c.msg << " " << c.prm;
    }
    EXPECT_TRUE(AllBeaconsActive(t)) << "the context is never read as a command";
}

TEST_F(TankEvents, KeysAreNeverConsumed) {
    MakeWorld();
    OBJHANDLE t = SpawnInOrbit("T1", 300e3);
    W().SetFocus(t);
    EXPECT_EQ(W().PressKey(OAPI_KEY_Y, true), 0);   // the core's page key
    EXPECT_EQ(W().PressKey(OAPI_KEY_K, true), 0);
    EXPECT_EQ(W().PressKey(OAPI_KEY_C, false, true), 0);
    EXPECT_EQ(W().PressKey(OAPI_KEY_1), 0);
    EXPECT_FALSE(W().InputBoxOpen());
    EXPECT_EQ(HudFirstLine(t), "[Ctrl-K]-shutdown [Alt-M]-required dV [Alt-123]-toggle engine TVC "
                               "[Alt-8]-deselect all TVC [Alt-0]-reset TVC");
}

}  // namespace
}  // namespace tanktest
