// The key table pressed through the host on a vessel in orbit: each key's
// effect, the input boxes it opens, and the keys refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "math/rotations.h"
#include "world.h"

namespace {

// Keys are pressed on a real vessel inside a host world, and the tests look at the vessel's
// fields, at the returned consumed flag and at the input box. Most tests are tables of Case
// entries handed to KeyTable::Run, which builds a world for each entry, applies the setup, presses
// the key and then checks. Key releases and the right-hand modifier keys are tested by calling the
// vessel's callback directly. The InputBoxes tests go one step further and answer the box that a
// key has opened.
constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;   // [m]

struct Key {
    DWORD code;
    bool ctrl = false, alt = false;
};

// These four helpers name the modifier combination, which keeps the tables readable and avoids
// bare true and false pairs.
Key Plain(DWORD c) { return {c, false, false}; }
Key Alt(DWORD c) { return {c, false, true}; }
Key Ctrl(DWORD c) { return {c, true, false}; }
Key CtrlAlt(DWORD c) { return {c, true, true}; }

struct Box {
    std::string title;  // empty: no box may be open
    int width = 0;
};

// One key press with its expectations, filled by position. Both functions may be null: without
// setup the vessel is as created, and without check just the consumed flag and the box are tested.
// An entry that names no box asserts that none is open.
struct Case {
    std::string name;
    std::function<void(Pelmarin&)> setup;
    Key key;
    bool consumed;
    std::function<void(Pelmarin&)> check;  // the effect, or that nothing changed
    Box box = {};
};

// A fresh vessel in free flight for each case, focused so that keys reach it.
class KeyTable : public ::testing::Test {
protected:
    void Run(const std::vector<Case>& cases) {
        for (const Case& c : cases) {
            // Adds the case name to each failure reported until the end of this pass, including
            // those inside the check functions.
            SCOPED_TRACE(c.name);
            host::WorldConfig cfg;
            cfg.modulesDir = TEST_MODULES_DIR;
            // The world belongs to one case, so a box left open or a changed engine state cannot
            // reach the next one.
            host::World world(cfg);
            host::VesselSpawn s;
            s.name = "Pelmarin-1";
            s.className = "Pelmarin";
            // Fills position and velocity for an orbit 400 km up. It has to run before
            // CreateVessel, which takes them from s.
            host::CircularOrbit(kEarthGM, kEarthRadius, 400000.0, s.rpos, s.rvel);
            OBJHANDLE h = world.CreateVessel(s);
            world.SetFocus(h);
            // The cast relies on className above: it is valid because the created vessel is of the
            // class Pelmarin.
            Pelmarin& p = *static_cast<Pelmarin*>(world.Interface(h));
            // Calling an empty std::function throws, hence the test here and before the check.
            if (c.setup) c.setup(p);
            // The setup has to come before the press, and the state is read after it, since the
            // press is what causes the effect.
            EXPECT_EQ(world.PressKey(c.key.code, c.key.ctrl, c.key.alt) != 0, c.consumed);
            if (c.check) c.check(p);
            if (c.box.title.empty()) {
                EXPECT_FALSE(world.InputBoxOpen());
            } else {
                const host::InputBox* box = world.PendingInputBox();
                // Guards the reads below against a null box. It returns from Run, so the cases
                // after a missing box are not run.
                ASSERT_NE(box, nullptr);
                EXPECT_EQ(box->title, c.box.title);
                EXPECT_EQ(box->visibleWidth, c.box.width);
                // The answer has to reach the vessel that asked, so the box must belong to this
                // one.
                EXPECT_EQ(box->owner, h);
            }
        }
    }
};

auto Running(EngineState s) {
    // The state is captured by value because the returned function runs later, inside Run, when
    // the argument no longer exists.
    return [s](Pelmarin& p) { p.engines.engineState = s; };
}

// Compares with the state of a fresh vessel: parts deployed, rates zero, first page. It leaves the
// engine state out, so it can follow Running(). A setup that changes one of these fields cannot be
// combined with it.
void NothingChanged(Pelmarin& p) {
    for (DeployState d : p.body.deployState) EXPECT_EQ(d, DEPLOYED);
    EXPECT_EQ(p.autopilot.commandedRates.x, 0.0);
    EXPECT_EQ(p.autopilot.commandedRates.y, 0.0);
    EXPECT_EQ(p.autopilot.commandedRates.z, 0.0);
    EXPECT_EQ(p.hudPage, ENGINE_CONTROL);
}

TEST_F(KeyTable, PlainKeys) {
    auto dapOn = [](Pelmarin& p) { p.autopilot.dapActive = true; };
    // Both consumers of the arrow keys are ready here, the autopilot and a selected engine, so the
    // case shows which of them gets the key.
    auto dapOnRunning = [](Pelmarin& p) {
        p.autopilot.dapActive = true;
        p.engines.engineState = NOMINAL;
        p.engines.tvcSelected[0] = true;
    };
    // Engines 0 and 2 selected at (pitch, yaw); engine 1 at (3, 3), unselected.
    auto gimbals = [](double pitch, double yaw) {
        return [pitch, yaw](Pelmarin& p) {
            p.engines.engineState = NOMINAL;
            for (int i : {0, 2}) {
                p.engines.tvcSelected[i] = true;
                p.engines.tvcPitch[i] = pitch;
                p.engines.tvcYaw[i] = yaw;
            }
            p.engines.tvcPitch[1] = p.engines.tvcYaw[1] = 3.0;
        };
    };
    // The tolerance is needed because steps of 0.1 are not exact in binary: 1.0 - 0.1 need not
    // equal the literal 0.9 to the last bit.
    auto angles = [](double pitch, double yaw) {
        return [pitch, yaw](Pelmarin& p) {
            for (int i : {0, 2}) {
                EXPECT_NEAR(p.engines.tvcPitch[i], pitch, 1e-12) << i;
                EXPECT_NEAR(p.engines.tvcYaw[i], yaw, 1e-12) << i;
            }
            // Compared exactly, since an unselected engine must not be touched at all.
            EXPECT_EQ(p.engines.tvcPitch[1], 3.0);
            EXPECT_EQ(p.engines.tvcYaw[1], 3.0);
        };
    };
    auto rates = [](double x, double y, double z) {
        return [x, y, z](Pelmarin& p) {
            EXPECT_NEAR(p.autopilot.commandedRates.x, x, 1e-12);
            EXPECT_NEAR(p.autopilot.commandedRates.y, y, 1e-12);
            EXPECT_NEAR(p.autopilot.commandedRates.z, z, 1e-12);
            // Shows that the press went to the rates alone and did not move engine 0's gimbal as
            // well.
            EXPECT_EQ(p.engines.tvcPitch[0], 0.0);
            EXPECT_EQ(p.engines.tvcYaw[0], 0.0);
        };
    };
    // With the autopilot a press changes one rate by 0.001, otherwise it moves the gimbals by 0.1.
    // The yaw signs differ between the two: Left gives +0.001 on the y rate but -0.1 on the gimbal
    // yaw. A press at the gimbal limit is still consumed, 4.95 + 0.1 being over 5, whereas a press
    // that finds neither autopilot nor thrusting engines is not.
    Run({
        {"K stows deployed parts and deploys stowed ones",
         [](Pelmarin& p) {
             // One part in each situation: 0 is stowed, 1 keeps its initial deployed state and 2
             // is already moving.
             p.body.deployState[0] = STOWED;
             p.body.deployState[2] = DEPLOYING;
         },
         Plain(OAPI_KEY_K), true,
         [](Pelmarin& p) {
             EXPECT_EQ(p.body.deployState[0], DEPLOYING);
             EXPECT_EQ(p.body.deployState[1], STOWING);
             // A part in motion ignores the key and carries on in its direction.
             EXPECT_EQ(p.body.deployState[2], DEPLOYING);
         }},
        {"Down with the autopilot", dapOn, Plain(OAPI_KEY_DOWN), true, rates(0.001, 0, 0)},
        {"Up with the autopilot", dapOn, Plain(OAPI_KEY_UP), true, rates(-0.001, 0, 0)},
        {"Left with the autopilot", dapOn, Plain(OAPI_KEY_LEFT), true, rates(0, 0.001, 0)},
        {"Right with the autopilot", dapOn, Plain(OAPI_KEY_RIGHT), true, rates(0, -0.001, 0)},
        {"Insert with the autopilot", dapOn, Plain(OAPI_KEY_INSERT), true, rates(0, 0, -0.001)},
        {"Delete with the autopilot", dapOn, Plain(OAPI_KEY_DELETE), true, rates(0, 0, 0.001)},
        // The autopilot's rates come first, even with the engines running.
        {"Down with the autopilot and NOMINAL", dapOnRunning, Plain(OAPI_KEY_DOWN), true, rates(0.001, 0, 0)},
        {"Right with the autopilot and NOMINAL", dapOnRunning, Plain(OAPI_KEY_RIGHT), true, rates(0, -0.001, 0)},
        {"Down without autopilot, engines off", nullptr, Plain(OAPI_KEY_DOWN), false, NothingChanged},
        {"Insert without autopilot, engines running", Running(NOMINAL), Plain(OAPI_KEY_INSERT), false,
         NothingChanged},
        // Manual gimbals: 0.1 deg a press on the selected engines only.
        {"Down without autopilot, engines running", gimbals(0.0, 0.0), Plain(OAPI_KEY_DOWN), true,
         angles(0.1, 0.0)},
        {"Up without autopilot, engines running", gimbals(1.0, -2.0), Plain(OAPI_KEY_UP), true, angles(0.9, -2.0)},
        {"Left without autopilot, in SHUTDOWN", gimbals(1.0, -2.0), Plain(OAPI_KEY_LEFT), true, angles(1.0, -2.1)},
        {"Right without autopilot, in STARTUP", gimbals(0.0, 0.0), Plain(OAPI_KEY_RIGHT), true, angles(0.0, 0.1)},
        // Beyond 5 deg the gimbal refuses and the angles stay.
        {"Down at the gimbal's limit", gimbals(4.95, 0.0), Plain(OAPI_KEY_DOWN), true, angles(4.95, 0.0)},
        {"Down without autopilot, ULLAGE_BURN", Running(ULLAGE_BURN), Plain(OAPI_KEY_DOWN), false, NothingChanged},
        {"Q is not the vessel's", nullptr, Plain(OAPI_KEY_Q), false, NothingChanged},
    });
}

TEST_F(KeyTable, AltKeys) {
    // Expects the selection of the three engines in order, so a toggle that hits the wrong engine
    // fails too.
    auto selected = [](bool a, bool b, bool c) {
        return [a, b, c](Pelmarin& p) {
            EXPECT_EQ(p.engines.tvcSelected[0], a);
            EXPECT_EQ(p.engines.tvcSelected[1], b);
            EXPECT_EQ(p.engines.tvcSelected[2], c);
        };
    };
    // Some engine is tilted by about 0.01 rad and the three tilts differ.
    auto canted = [](double phase) {
        return [phase](Pelmarin& p) {
            double largest = 0.0;
            // Takes the greatest combined tilt of the three engines, because pitch and yaw share
            // it differently from engine to engine.
            for (int i = 0; i < 3; ++i) largest = std::max(largest, std::hypot(p.engines.tvcPitch[i], p.engines.tvcYaw[i]));
            EXPECT_NEAR(largest, 0.01, 0.002) << phase;
            // Fails only if all three pitches are equal, which would mean the engines were tilted
            // in parallel.
            EXPECT_FALSE(p.engines.tvcPitch[0] == p.engines.tvcPitch[1] && p.engines.tvcPitch[1] == p.engines.tvcPitch[2]) << phase;
        };
    };
    // Engines 0 and 1 are selected and 2 is not. Alt-1 and Alt-2 thus show a toggle switching off
    // and Alt-3 one switching on, and Alt-8 has something to clear.
    auto runningWithTvc = [](Pelmarin& p) {
        p.engines.engineState = NOMINAL;
        p.engines.tvcSelected[0] = true;
        p.engines.tvcSelected[1] = true;
    };
    // Alt-M is accepted with the engines off and refused in the ullage burn and in NOMINAL, while
    // Alt-C opens its box in NOMINAL too. The number beside each title is the visible width of the
    // box.
    Run({
        {"Alt-M with the engines off", nullptr, Alt(OAPI_KEY_M), true, nullptr,
         {"Enter commanded dV (in m/s)", 20}},
        {"Alt-M in ULLAGE_BURN", Running(ULLAGE_BURN), Alt(OAPI_KEY_M), false, nullptr},
        {"Alt-M in NOMINAL", Running(NOMINAL), Alt(OAPI_KEY_M), false, nullptr},
        {"Alt-C", nullptr, Alt(OAPI_KEY_C), true, nullptr, {"Enter configuration parameter", 90}},
        {"Alt-C while running", Running(NOMINAL), Alt(OAPI_KEY_C), true, nullptr,
         {"Enter configuration parameter", 90}},
        {"Alt-S turns Sun tracking on", [](Pelmarin& p) { p.autopilot.commandedRates = {0.1, 0.2, 0.3}; }, Alt(OAPI_KEY_S),
         true,
         [](Pelmarin& p) {
             EXPECT_TRUE(p.autopilot.trackSun);
             // The setup gave x a rate of 0.1, so zero here means that switching on Sun tracking
             // dropped the commanded rates.
             EXPECT_EQ(p.autopilot.commandedRates.x, 0.0);
         }},
        {"Alt-S turns Sun tracking off", [](Pelmarin& p) { p.autopilot.trackSun = true; }, Alt(OAPI_KEY_S), true,
         [](Pelmarin& p) { EXPECT_FALSE(p.autopilot.trackSun); }},
        {"Alt-P without point tracking", nullptr, Alt(OAPI_KEY_P), true,
         [](Pelmarin& p) { EXPECT_FALSE(p.autopilot.trackPoint); },
         {"Enter right ascension and declination of aimpoint", 90}},
        {"Alt-P with point tracking clears it and opens no box",
         [](Pelmarin& p) {
             // Starts with tracking on, where Alt-P acts as the off switch and asks for nothing.
             p.autopilot.trackPoint = true;
             p.autopilot.commandedRates = {0.1, 0.0, 0.0};
         },
         Alt(OAPI_KEY_P), true,
         [](Pelmarin& p) {
             EXPECT_FALSE(p.autopilot.trackPoint);
             // Unlike Alt-S when it switches tracking on, ending point tracking leaves the
             // commanded rates alone.
             EXPECT_EQ(p.autopilot.commandedRates.x, 0.1);
         }},
        {"Alt-1 while running", runningWithTvc, Alt(OAPI_KEY_1), true, selected(false, true, false)},
        {"Alt-2 while running", runningWithTvc, Alt(OAPI_KEY_2), true, selected(true, false, false)},
        {"Alt-3 while running", runningWithTvc, Alt(OAPI_KEY_3), true, selected(true, true, true)},
        {"Alt-8 while running", runningWithTvc, Alt(OAPI_KEY_8), true, selected(false, false, false)},
        {"Alt-0 while running straightens every engine",
         [](Pelmarin& p) {
             p.engines.engineState = NOMINAL;
             // The three engines are tilted but just engine 1 is selected, so the check shows that
             // Alt-0 also straightens unselected ones.
             for (int i = 0; i < 3; ++i) p.engines.tvcPitch[i] = p.engines.tvcYaw[i] = 1.5;
             p.engines.tvcSelected[1] = true;
         },
         Alt(OAPI_KEY_0), true,
         [](Pelmarin& p) {
             for (int i = 0; i < 3; ++i) {
                 EXPECT_FALSE(p.engines.tvcSelected[i]);
                 EXPECT_EQ(p.engines.tvcPitch[i], 0.0);
                 EXPECT_EQ(p.engines.tvcYaw[i], 0.0);
             }
         }},
        // The cant tilts the engines by a hundredth of a radian, a quarter turn
        // apart in phase for the two keys.
        {"Alt-4 while running", runningWithTvc, Alt(OAPI_KEY_4), true, canted(-90.0)},
        {"Alt-5 while running", runningWithTvc, Alt(OAPI_KEY_5), true, canted(90.0)},
        // Not thrusting: the digits fall through to the Alt-L test and are not consumed.
        {"Alt-1 with the engines off", [](Pelmarin& p) { p.engines.tvcSelected[0] = true; }, Alt(OAPI_KEY_1), false,
         selected(true, false, false)},
        {"Alt-8 in ULLAGE_BURN", Running(ULLAGE_BURN), Alt(OAPI_KEY_8), false, nullptr},
        {"Alt-L switches the autopilot on", nullptr, Alt(OAPI_KEY_L), true,
         [](Pelmarin& p) { EXPECT_TRUE(p.autopilot.dapActive); }},
        {"Alt-L switches the autopilot off and zeroes the rates",
         [](Pelmarin& p) {
             // A rate is set beforehand so that the zero in the check comes from the key and not
             // from a fresh vessel.
             p.autopilot.dapActive = true;
             p.autopilot.commandedRates = {0.1, 0.2, 0.3};
         },
         Alt(OAPI_KEY_L), true,
         [](Pelmarin& p) {
             EXPECT_FALSE(p.autopilot.dapActive);
             EXPECT_EQ(p.autopilot.commandedRates.z, 0.0);
         }},
        // The controllers' memory carries over a switch, unless it is no number.
        {"Alt-L on restarts a controller whose memory is no number, and only that one",
         [](Pelmarin& p) {
             // A NaN would stay in the integral through every later addition, so switching on has
             // to clear it. Controller 3 holds an ordinary value as the counterexample.
             p.autopilot.pidControllers[2].integral = NAN;
             p.autopilot.pidControllers[3].integral = 0.25;
         },
         Alt(OAPI_KEY_L), true,
         [](Pelmarin& p) {
             EXPECT_TRUE(p.autopilot.dapActive);
             EXPECT_EQ(p.autopilot.pidControllers[2].integral, 0.0);
             // The restart also sets the first-update flag again, so the controller begins as new
             // and not merely with a zero integral.
             EXPECT_TRUE(p.autopilot.pidControllers[2].firstUpdate);
             // Exactly the old value: a finite memory survives the switch.
             EXPECT_EQ(p.autopilot.pidControllers[3].integral, 0.25);
         }},
        {"Alt-K is no key of the vessel", nullptr, Alt(OAPI_KEY_K), false, NothingChanged},
    });
}

TEST_F(KeyTable, CtrlKeys) {
    // Builds the check for an expected engine state. Ctrl-K gives SHUTDOWN from NOMINAL and OFF
    // from the ullage burn, and with the engines off it is consumed without effect.
    auto state = [](EngineState s) { return [s](Pelmarin& p) { EXPECT_EQ(p.engines.engineState, s); }; };
    // Returns a complete table entry for one step of Ctrl-Y. The steps form a ring, engine control
    // to DAP to power and back, and the checkout page leads into it at engine control.
    auto page = [](HudPage from, HudPage to) {
        return Case{"Ctrl-Y from page " + std::to_string(from), [from](Pelmarin& p) { p.hudPage = from; },
                    Ctrl(OAPI_KEY_Y), true, [to](Pelmarin& p) { EXPECT_EQ(p.hudPage, to); }};
    };
    // The three channels are on in a fresh vessel, so each Ctrl digit must switch off its own and
    // leave the other two on.
    auto channels = [](bool a, bool b, bool c) {
        return [a, b, c](Pelmarin& p) {
            EXPECT_EQ(p.autopilot.dapChannels[0], a);
            EXPECT_EQ(p.autopilot.dapChannels[1], b);
            EXPECT_EQ(p.autopilot.dapChannels[2], c);
        };
    };
    auto dapOn = [](Pelmarin& p) { p.autopilot.dapActive = true; };
    Run({
        {"Ctrl-K while NOMINAL", Running(NOMINAL), Ctrl(OAPI_KEY_K), true, state(SHUTDOWN)},
        {"Ctrl-Alt-K is Ctrl-K", Running(NOMINAL), CtrlAlt(OAPI_KEY_K), true, state(SHUTDOWN)},
        {"Ctrl-K in the ullage burn abandons it", Running(ULLAGE_BURN), Ctrl(OAPI_KEY_K), true, state(OFF)},
        {"Ctrl-K with the engines off", nullptr, Ctrl(OAPI_KEY_K), true, state(OFF)},
        page(ENGINE_CONTROL, DAP_CONFIG),
        page(DAP_CONFIG, POWER_CONTROL),
        page(POWER_CONTROL, ENGINE_CONTROL),
        page(CHECKOUT, ENGINE_CONTROL),
        {"Ctrl-Alt-Y is Ctrl-Y", nullptr, CtrlAlt(OAPI_KEY_Y), true,
         [](Pelmarin& p) { EXPECT_EQ(p.hudPage, DAP_CONFIG); }},
        {"Ctrl-1 with the autopilot", dapOn, Ctrl(OAPI_KEY_1), true, channels(false, true, true)},
        {"Ctrl-2 with the autopilot", dapOn, Ctrl(OAPI_KEY_2), true, channels(true, false, true)},
        {"Ctrl-3 with the autopilot", dapOn, Ctrl(OAPI_KEY_3), true, channels(true, true, false)},
        {"Ctrl-1 without the autopilot", nullptr, Ctrl(OAPI_KEY_1), false, channels(true, true, true)},
        {"Ctrl-C is no key of the vessel", nullptr, Ctrl(OAPI_KEY_C), false, NothingChanged},
        // Ctrl decides the table: Ctrl-Alt-C is no Ctrl key, so no box opens.
        {"Ctrl-Alt-C", nullptr, CtrlAlt(OAPI_KEY_C), false, NothingChanged},
    });
}

// Builds twelve cases, six keys in each of the two modes. No entry names a box, so Run also
// verifies that Alt-C opens none.
TEST_F(KeyTable, LaunchAndCheckoutRefuseEveryKey) {
    std::vector<Case> cases;
    const Key keys[] = {Alt(OAPI_KEY_C), Plain(OAPI_KEY_K), Ctrl(OAPI_KEY_Y), Alt(OAPI_KEY_M), Ctrl(OAPI_KEY_K),
                        Plain(OAPI_KEY_DOWN)};
    for (int mode = 0; mode < 2; ++mode) {
        for (const Key& k : keys) {
            // The mode and key code go into the name, since a failure would otherwise not tell
            // which of the twelve it was. The mode is captured by value because the loop variable
            // is gone when the case runs.
            cases.push_back({std::string(mode ? "checkout" : "launch") + " key " + std::to_string(k.code),
                             [mode](Pelmarin& p) {
                                 (mode ? p.safety.checkoutMode : p.safety.launchMode) = true;
                                 // Autopilot on and engines running, so that without the mode Down
                                 // would command a rate and Ctrl-K would shut the engines down. A
                                 // refused key then really leaves a mark missing.
                                 p.autopilot.dapActive = true;
                                 p.engines.engineState = NOMINAL;
                             },
                             k, false,
                             [](Pelmarin& p) {
                                 // Still NOMINAL, so Ctrl-K did not get through. The lines below
                                 // cover K, Down and Ctrl-Y in the same way.
                                 EXPECT_EQ(p.engines.engineState, NOMINAL);
                                 for (DeployState d : p.body.deployState) EXPECT_EQ(d, DEPLOYED);
                                 EXPECT_EQ(p.autopilot.commandedRates.x, 0.0);
                                 EXPECT_EQ(p.hudPage, ENGINE_CONTROL);
                             }});
        }
    }
    Run(cases);
}

// Passes its own key state to the callback, which allows a release and a choice between left and
// right modifiers. The calls run one after another on the same vessel, so the order of the array
// changes matters.
TEST(KeyEvents, ReleasesAreNeverConsumed) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    host::World world(cfg);
    host::VesselSpawn s;
    s.name = "Pelmarin-1";
    s.className = "Pelmarin";
    host::CircularOrbit(kEarthGM, kEarthRadius, 400000.0, s.rpos, s.rvel);
    Pelmarin& p = *static_cast<Pelmarin*>(world.Interface(world.CreateVessel(s)));
    char kstate[256];
    // The array starts out with undefined contents, and a stray high bit would count as a held
    // key.
    std::memset(kstate, 0, sizeof kstate);
    // The high bit marks a key as held down. The cast is there because 0x80 does not fit a signed
    // char.
    kstate[OAPI_KEY_LCONTROL] = static_cast<char>(0x80);
    // Ctrl-Y with down set to false: it returns 0 and the page stays, although the same
    // combination pressed would turn it.
    EXPECT_EQ(p.clbkConsumeBufferedKey(OAPI_KEY_Y, false, kstate), 0);
    EXPECT_EQ(p.hudPage, ENGINE_CONTROL);
    // Right Control and right Alt count as well.
    kstate[OAPI_KEY_LCONTROL] = 0;
    kstate[OAPI_KEY_RCONTROL] = static_cast<char>(0x80);
    EXPECT_EQ(p.clbkConsumeBufferedKey(OAPI_KEY_Y, true, kstate), 1);
    EXPECT_EQ(p.hudPage, DAP_CONFIG);
    // Must be cleared before the Alt test: with Ctrl still held the key would be looked up as a
    // Ctrl key, and C is not one of those.
    kstate[OAPI_KEY_RCONTROL] = 0;
    kstate[OAPI_KEY_RALT] = static_cast<char>(0x80);
    EXPECT_EQ(p.clbkConsumeBufferedKey(OAPI_KEY_C, true, kstate), 1);
    EXPECT_TRUE(world.InputBoxOpen());
}

class InputBoxes : public ::testing::Test {
protected:
    // Sets up one focused vessel for each test. The world is built in the initialiser list from
    // Config(), and the vessel follows in the body because it needs the finished world.
    InputBoxes() : world(Config()) {
        host::VesselSpawn s;
        s.name = "Pelmarin-1";
        s.className = "Pelmarin";
        host::CircularOrbit(kEarthGM, kEarthRadius, 400000.0, s.rpos, s.rvel);
        h = world.CreateVessel(s);
        world.SetFocus(h);
    }
    // Static because it runs while the fixture is still under construction and must not depend on
    // its members.
    static host::WorldConfig Config() {
        host::WorldConfig cfg;
        cfg.modulesDir = TEST_MODULES_DIR;
        return cfg;
    }
    host::World world;
    // Stays valid as long as world does; the tests fetch the vessel from it.
    OBJHANDLE h = nullptr;
};

TEST_F(InputBoxes, AltPTwice) {
    Pelmarin& p = *static_cast<Pelmarin*>(world.Interface(h));
    // Stops the test if the key is refused, since without a box the answer below would have
    // nothing to go to.
    ASSERT_EQ(world.PressKey(OAPI_KEY_P, false, true), 1);
    ASSERT_TRUE(world.InputBoxOpen());
    // Right ascension 0 and declination 90, in degrees. Accepting the answer is what switches
    // tracking on, not the key itself.
    EXPECT_TRUE(world.AnswerInputBox("0 90"));
    EXPECT_TRUE(p.autopilot.trackPoint);
    // The celestial pole: the target's z axis is (0, cos e, sin e) with the
    // obliquity e = 23.439291 deg.
    const VECTOR3 z = pmath::RotateEuler({0, 0, 1}, p.autopilot.trackTarget);
    EXPECT_NEAR(z.x, 0.0, 1e-6);
    // About 0.9175, with 0.3978 for z in the next line.
    EXPECT_NEAR(z.y, std::cos(23.439291 * 3.141592653589793 / 180.0), 1e-6);
    EXPECT_NEAR(z.z, std::sin(23.439291 * 3.141592653589793 / 180.0), 1e-6);
    // Second press: tracking off, no box.
    ASSERT_EQ(world.PressKey(OAPI_KEY_P, false, true), 1);
    EXPECT_FALSE(p.autopilot.trackPoint);
    EXPECT_FALSE(world.InputBoxOpen());
}

TEST_F(InputBoxes, DvBoxPlansTheBurn) {
    Pelmarin& p = *static_cast<Pelmarin*>(world.Interface(h));
    // Works because the vessel is new and its engines are off.
    ASSERT_EQ(world.PressKey(OAPI_KEY_M, false, true), 1);
    EXPECT_TRUE(world.AnswerInputBox("1000"));
    EXPECT_FALSE(world.InputBoxOpen());
    // The text is taken over as a number without conversion, in m/s as the title of the box says.
    EXPECT_EQ(p.engines.commandedDeltaV, 1000.0);
    // Confirms that the answer also planned the burn. Only the sign is checked, so the test does
    // not fix the duration.
    EXPECT_GT(p.engines.plannedBurnTime, 0.0);
}

}  // namespace
