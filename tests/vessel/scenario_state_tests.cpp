// The vessel's own scenario lines: what a saved block holds, what loading a
// block sets, the corrections applied on loading, and lines passed to the host.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "pelmarin_fixture.h"
#include "commands/timed_queue.h"
#include "stack/rcs_format.h"

namespace {

using spine::AsPelmarin;

// The lines of one vessel's block in a saved scenario, blanks kept.
std::vector<std::string> SavedBlock(host::World& world, const std::string& header) {
    // The block is cut out of the full scenario text, so the tests see what a reader of the saved
    // file would see.
    std::istringstream in(world.SaveScenarioText());
    std::vector<std::string> block;
    std::string line;
    bool inside = false;
    while (std::getline(in, line)) {
        // The header must match the whole line. END lines of earlier blocks are passed over
        // because nothing is being collected yet, and a header that is not found gives an empty
        // list.
        if (line == header) {
            inside = true;
        } else if (inside && line == "END") {
            break;
        } else if (inside) {
            block.push_back(line);
        }
    }
    return block;
}

// The block's lines after the host's standard ones.
std::vector<std::string> ModuleLines(host::World& world) {
    std::vector<std::string> out;
    bool started = false;
    // The module's part begins at the first line that it can write first. Which one that is
    // depends on the flags set: with none of them it is the RECOMPUTE line, with launch mode on it
    // is LAUNCH_MODE.
    for (const std::string& l : SavedBlock(world, "Pelmarin-1:Pelmarin")) {
        // rfind with position 0 asks whether the line starts with the text. A new line written
        // ahead of these would have to be added here, or it would be dropped with the host's
        // lines.
        if (l.rfind("  RECOMPUTE", 0) == 0 || l.rfind("  LAUNCH_MODE", 0) == 0 || l.rfind("  CHECKOUT", 0) == 0 ||
            l.rfind("  RATE_DAP", 0) == 0 || l.rfind("  AUTORCS ON", 0) == 0) {
            started = true;
        }
        if (started) out.push_back(l);
    }
    return out;
}

// The list is taken by value, so adding the STATUS line leaves the caller's copy alone. The lines
// take effect while the vessel is being created, and the pointer returned is valid only as long as
// the world lives.
Pelmarin* Load(host::World& world, std::vector<std::string> lines) {
    host::VesselSpawn s = spine::Orbiting("Pelmarin-1", "Pelmarin");
    lines.insert(lines.begin(), "STATUS Orbiting Earth");
    s.scenarioLines = lines;
    return AsPelmarin(world, world.CreateVessel(s));
}

TEST(ScenarioSave, DefaultVesselWritesEveryLineInOrder) {
    host::World world(spine::TestConfig());
    world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin"));
    const std::vector<std::string> expected = {
        "  RECOMPUTE RCS AUTO",
        "  THRUST 0",
        "  XE135 0",
        "  INITMASS 0",
        "  AUTORCS LEVEL 1000",
        "  DEADBANDS 0.05 0.05 0.05 1e-07 1e-07 1e-07",
        "  DAP CHANNELS + + +",
        "  STEADY RATE 0.2",
        "  SLOW RATE 0.05",
        "  COMMANDED_DV 0",
        "  NTR_LIFETIME 18000",
        "  MISSION TIME 0",
        "  BATTERY CHARGE 3200",
        "  BATTERY ACTIVATION 2600",
        "  BATTERY CYCLES 0",
        "  ANIMATION 0 0 1",
        "  ANIMATION 1 0 1",
        "  ANIMATION 2 0 1",
    };
    // Comparing the whole list catches a missing, an extra and a misplaced line alike. Engine
    // state OFF, tracking and the mode flags have no line here, since they are at their defaults.
    EXPECT_EQ(ModuleLines(world), expected);
}

TEST(ScenarioSave, ConditionalLinesAndTheirValues) {
    host::World world(spine::TestConfig());
    Pelmarin* p = AsPelmarin(world, world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
    // Both modes are set at once, which loading does not allow, so that the place of each line can
    // be checked in a single save.
    p->safety.launchMode = p->safety.checkoutMode = p->autopilot.dapActive = p->rcs.rcsStringsEnabled = true;
    p->rcs.rcsAutoRecompute = false;
    p->engines.engineState = ULLAGE_BURN;
    p->engines.ullageTimer = 12.5;
    p->body.missionTime = 1234567.89;
    p->autopilot.dapChannels[1] = false;
    p->body.deployState[2] = STOWING;
    p->body.deployPosition[2] = 0.25;
    // Of the two numbers after the name only the first is written: {"Tank 1", 7, 30, 0.3333} is
    // saved as Tank 1:7:0.3333, without the 30.
    p->rcs.rcsStringTable[10] = {{"Pelmarin-1", 4, 4, 1.0}, {"Tank 1", 7, 30, 0.3333}};
    p->rcs.rcsStringTable[4] = {{"Pelmarin-1", 16, 16, 0.5}};
    // A role that is in the table but has no entries must give no line, which the count of two set
    // lines below confirms.
    p->rcs.rcsStringTable[9] = {};
    p->autopilot.trackSun = true;
    p->autopilot.trackPoint = true;
    p->autopilot.trackTarget = {0.5, -1.25, 3.0};
    const std::vector<std::string> lines = ModuleLines(world);
    auto has = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) != lines.end(); };
    // The fixed positions below are indexed without a further check, so the test stops here if
    // there are too few lines.
    ASSERT_GE(lines.size(), 6u);
    EXPECT_EQ(lines[0], "  LAUNCH_MODE");
    EXPECT_EQ(lines[1], "  CHECKOUT_MODE");
    EXPECT_EQ(lines[2], "  RATE_DAP");
    EXPECT_EQ(lines[3], "  AUTORCS ON");
    EXPECT_EQ(lines[4], "  RECOMPUTE RCS MANUAL");
    EXPECT_EQ(lines[5], "  ULLAGE_BURN 12.5");
    EXPECT_TRUE(has("  MISSION TIME 1234567.89")) << "every digit that reads back exactly";
    EXPECT_TRUE(has("  DAP CHANNELS + - +"));
    EXPECT_TRUE(has("  ANIMATION 2 3 0.25"));
    EXPECT_TRUE(has("  TRACK POINT 0.5 -1.25 3")) << "point tracking takes precedence";
    EXPECT_FALSE(has("  TRACK SUN"));
    // One line per group with entries, in role order, after the animations;
    // the levels in every digit that reads back exactly.
    const auto fw = std::find(lines.begin(), lines.end(), "  AUTORCS SET FW:Pelmarin-1:16:0.5");
    const auto pu = std::find(lines.begin(), lines.end(), "  AUTORCS SET P+:Pelmarin-1:4:1:Tank 1:7:0.3333");
    ASSERT_NE(fw, lines.end());
    ASSERT_NE(pu, lines.end());
    EXPECT_LT(fw, pu);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.find("AUTORCS SET") != std::string::npos; }), 2);

    struct Row {
        EngineState state;
        const char* line;  // null: none
    };
    for (Row row : {Row{OFF, nullptr}, Row{STARTUP, "  STARTUP"}, Row{NOMINAL, "  NOMINAL"},
                    Row{SHUTDOWN, "  SHUTDOWN"}, Row{MELTDOWN, "  MELTDOWN"}}) {
        p->engines.engineState = row.state;
        const std::vector<std::string> now = ModuleLines(world);
        int stateLines = 0;
        // All five keys are counted, so a line left from the former state, such as the ullage burn
        // set above, would make the count 2.
        for (const char* key : {"  ULLAGE_BURN", "  STARTUP", "  NOMINAL", "  SHUTDOWN", "  MELTDOWN"}) {
            stateLines += static_cast<int>(std::count_if(now.begin(), now.end(), [&](const std::string& l) {
                return l.rfind(key, 0) == 0;
            }));
        }
        EXPECT_EQ(stateLines, row.line ? 1 : 0) << row.state;
        if (row.line) {
            // The flags set above still hold, so five lines come before the state line and it
            // stays at index 5.
            EXPECT_EQ(now[5], row.line);
        }
    }
}

TEST(ScenarioSave, LongRcsStringIsWrittenWhole) {
    host::World world(spine::TestConfig());
    Pelmarin* p = AsPelmarin(world, world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
    std::vector<stack::RcsEntry> entries;
    for (int i = 0; i < 80; ++i) entries.push_back({"A-vessel-with-a-long-name", i, i, 0.5});
    p->rcs.rcsStringTable[13] = entries;
    std::string expected = "  AUTORCS SET Y+";
    for (int i = 0; i < 80; ++i) expected += ":A-vessel-with-a-long-name:" + std::to_string(i) + ":0.5";
    // Eighty items make about 2600 characters. This guards the purpose of the test: a shorter text
    // could fit a fixed buffer of 1024 and prove nothing.
    ASSERT_GT(expected.size(), 1024u);
    // A name as long as the host allows (255): each item whole, however long.
    const std::string longest(255, 'L');
    // The levels also need more than three decimals: rounded that way, 0.1234567 would become
    // 0.123 and 0.0004 would become 0.
    p->rcs.rcsStringTable[12] = {{longest, 15, 15, 0.1234567}, {longest, 9, 9, 0.0004}};
    const auto lines = ModuleLines(world);
    EXPECT_NE(std::find(lines.begin(), lines.end(), expected), lines.end());
    const std::string items = "  AUTORCS SET Y-:" + longest + ":15:0.1234567:" + longest + ":9:0.0004";
    EXPECT_NE(std::find(lines.begin(), lines.end(), items), lines.end());
}

TEST(ScenarioLoad, SetsWhatTheLinesSay) {
    host::World world(spine::TestConfig());
    // Nearly every value differs from that of a new vessel, so a line that was skipped would show
    // up as a default. FUEL and other host lines are left out.
    Pelmarin* p = Load(world, {"CHECKOUT_MODE", "RATE_DAP", "AUTORCS ON", "RECOMPUTE RCS MANUAL", "NOMINAL",
                               "THRUST 55000", "XE135 0.25", "INITMASS 150000", "AUTORCS LEVEL 500",
                               "DEADBANDS 0.1 0.2 0.3 1e-6 2e-6 3e-6", "DAP CHANNELS + - +", "STEADY RATE 0.4",
                               "SLOW RATE 0.02", "COMMANDED_DV 1000", "NTR_LIFETIME 9000", "MISSION TIME 3600",
                               "BATTERY CHARGE 1600", "BATTERY ACTIVATION 2000", "BATTERY CYCLES 7",
                               "ANIMATION 1 2 0.5", "TRACK SUN"});
    EXPECT_TRUE(p->safety.checkoutMode);
    EXPECT_FALSE(p->safety.launchMode);
    EXPECT_TRUE(p->autopilot.dapActive);
    EXPECT_TRUE(p->rcs.rcsStringsEnabled);
    EXPECT_FALSE(p->rcs.rcsAutoRecompute);
    EXPECT_EQ(p->engines.engineState, NOMINAL);
    EXPECT_EQ(p->engines.reactorThrust, 55000.0);
    EXPECT_EQ(p->engines.xenonLevel, 0.25);
    EXPECT_EQ(p->engines.burnStartMass, 150000.0);
    EXPECT_EQ(p->rcs.rcsLevel, 500.0);
    EXPECT_EQ(p->autopilot.slew.attDeadband[0], 0.1);
    EXPECT_EQ(p->autopilot.slew.attDeadband[2], 0.3);
    EXPECT_EQ(p->autopilot.rateDeadband[1], 2e-6);
    EXPECT_TRUE(p->autopilot.dapChannels[0]);
    // Only the middle channel tells that the line was read, as a new vessel has all three on.
    EXPECT_FALSE(p->autopilot.dapChannels[1]);
    EXPECT_TRUE(p->autopilot.dapChannels[2]);
    EXPECT_EQ(p->autopilot.slew.steadyRate, 0.4);
    EXPECT_EQ(p->autopilot.slew.slowRate, 0.02);
    EXPECT_EQ(p->engines.commandedDeltaV, 1000.0);
    EXPECT_EQ(p->engines.engineLifetime, 9000.0);
    EXPECT_EQ(p->body.missionTime, 3600.0);
    EXPECT_EQ(p->electrical.batteryCharge, 1600.0);
    EXPECT_EQ(p->electrical.dischargeThreshold, 2000.0);
    EXPECT_EQ(p->electrical.batteryCycles, 7);
    // The states are saved as numbers: 2 is DEPLOYING, 3 is STOWING and 0, the number a new vessel
    // writes, is DEPLOYED.
    EXPECT_EQ(p->body.deployState[1], DEPLOYING);
    EXPECT_EQ(p->body.deployPosition[1], 0.5);
    EXPECT_TRUE(p->autopilot.trackSun);
    EXPECT_FALSE(p->autopilot.trackPoint);
}

TEST(ScenarioLoad, CorrectionsAndPrecedence) {
    struct Row {
        std::vector<std::string> lines;
        std::function<void(const Pelmarin&)> check;
        const char* what;
    };
    // A bad value meets one of two fates. Some are brought to the nearest limit, such as an ullage
    // of 35 to 20 or a charge of 5000 to 3200; others are refused and the former value stays, such
    // as an RCS level of 0, which leaves 1000. Each row pins down which of the two applies.
    const std::vector<Row> rows = {
        {{"STARTUP", "MELTDOWN", "SHUTDOWN"}, [](const Pelmarin& p) { EXPECT_EQ(p.engines.engineState, SHUTDOWN); },
         "the last engine-state line wins"},
        {{"ULLAGE_BURN 35"}, [](const Pelmarin& p) { EXPECT_EQ(p.engines.ullageTimer, 20.0); }, "ullage above 20"},
        {{"ULLAGE_BURN -1"}, [](const Pelmarin& p) { EXPECT_EQ(p.engines.ullageTimer, 0.0); }, "ullage below 0"},
        {{"BATTERY CHARGE 5000"}, [](const Pelmarin& p) { EXPECT_EQ(p.electrical.batteryCharge, 3200.0); }, "charge high"},
        {{"BATTERY CHARGE 0"}, [](const Pelmarin& p) { EXPECT_EQ(p.electrical.batteryCharge, 0.0); }, "charge 0"},
        {{"BATTERY CYCLES -3"}, [](const Pelmarin& p) { EXPECT_EQ(p.electrical.batteryCycles, 0); }, "cycles negative"},
        {{"BATTERY ACTIVATION -5"}, [](const Pelmarin& p) { EXPECT_EQ(p.electrical.dischargeThreshold, 0.0); }, "threshold"},
        {{"BATTERY ACTIVATION 200000"}, [](const Pelmarin& p) { EXPECT_EQ(p.electrical.dischargeThreshold, 200000.0); },
         "threshold far above the array's output"},
        {{"BATTERY ACTIVATION 1e15"}, [](const Pelmarin& p) { EXPECT_EQ(p.electrical.dischargeThreshold, 1e15); },
         "threshold of no physical sense, bounded by the charge"},
        {{"BATTERY ACTIVATION 3000", "BATTERY ACTIVATION inf"},
         [](const Pelmarin& p) { EXPECT_EQ(p.electrical.dischargeThreshold, 3000.0); }, "threshold not finite"},
        {{"MISSION TIME -5"}, [](const Pelmarin& p) { EXPECT_EQ(p.body.missionTime, 0.0); }, "mission time"},
        {{"MISSION TIME 1.23457e+06"}, [](const Pelmarin& p) { EXPECT_EQ(p.body.missionTime, 1234570.0); },
         "six digits back"},
        {{"AUTORCS LEVEL 0"}, [](const Pelmarin& p) { EXPECT_EQ(p.rcs.rcsLevel, 1000.0); }, "level 0"},
        {{"AUTORCS LEVEL x"}, [](const Pelmarin& p) { EXPECT_EQ(p.rcs.rcsLevel, 1000.0); }, "level unreadable"},
        {{"STEADY RATE 0", "SLOW RATE -1"},
         [](const Pelmarin& p) {
             // A rate of 0 or below is refused, not limited, so both stay at the values of a new
             // vessel.
             EXPECT_EQ(p.autopilot.slew.steadyRate, 0.2);
             EXPECT_EQ(p.autopilot.slew.slowRate, 0.05);
         },
         "rates"},
        {{"INITMASS -1", "COMMANDED_DV -1", "NTR_LIFETIME -1"},
         [](const Pelmarin& p) {
             EXPECT_EQ(p.engines.burnStartMass, 0.0);
             EXPECT_EQ(p.engines.commandedDeltaV, 0.0);
             // Only the lifetime tells limiting from refusing: it starts at 18000 and must become
             // 0, while the two values before it are 0 on a new vessel anyway.
             EXPECT_EQ(p.engines.engineLifetime, 0.0);
         },
         "negatives"},
        {{"DEADBANDS 0.1 0.1 0 1e-6 1e-6 1e-6"},
         [](const Pelmarin& p) {
             // The attitude and the rate bands are judged as two separate groups. The single 0 for
             // roll discards all three attitude bands, also the valid 0.1 for the others, while
             // the rate bands of the same line are taken.
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(p.autopilot.slew.attDeadband[i], 0.05);
                 EXPECT_EQ(p.autopilot.rateDeadband[i], 1e-6);
             }
         },
         "deadbands in threes"},
        {{"DEADBANDS 0.1 0.1 0.0169 1e-6 1e-6 1e-6"},
         [](const Pelmarin& p) {
             // 0.0169 is above 0 but below the 0.016976 needed at the default slow rate, and again
             // it takes the other two attitude bands down with it.
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(p.autopilot.slew.attDeadband[i], 0.05);
                 EXPECT_EQ(p.autopilot.rateDeadband[i], 1e-6);
             }
         },
         "a roll band that never stops the roll at 0.05 deg/s (above 0.016976 needed)"},
        {{"DEADBANDS 0.1 0.1 0.0172 1e-6 1e-6 1e-6", "SLOW RATE 0.2"},
         [](const Pelmarin& p) {
             // 0.0172 would pass at the default slow rate of 0.05, where 0.016976 is needed, but
             // not at 0.2, where it is 0.020888. So the band can be judged only when the slow rate
             // is known, not while its own line is being read.
             EXPECT_EQ(p.autopilot.slew.attDeadband[2], 0.05);
             EXPECT_EQ(p.autopilot.slew.slowRate, 0.2);
         },
         "the bound of the slow rate read after the band (0.020888 at 0.2 deg/s)"},
        {{"DEADBANDS 0.005 0.005 0.0144 1e-6 1e-6 1e-6", "SLOW RATE 0.01"},
         [](const Pelmarin& p) {
             // The reverse case: 0.0144 is too narrow for the default slow rate but wide enough at
             // 0.01. The 0.005 for pitch is far below the bound and still accepted, so the bound
             // applies to roll alone.
             EXPECT_EQ(p.autopilot.slew.attDeadband[0], 0.005);
             EXPECT_EQ(p.autopilot.slew.attDeadband[2], 0.0144);
         },
         "narrow pitch and yaw bands, a roll band above 0.014324 at 0.01 deg/s read before it"},
        {{"DEADBANDS 0.1 0.2"},
         [](const Pelmarin& p) {
             // With two numbers neither group is complete, so both keep their defaults; the two
             // that were given are not used.
             EXPECT_EQ(p.autopilot.slew.attDeadband[0], 0.05);
             EXPECT_EQ(p.autopilot.rateDeadband[0], 1e-7);
         },
         "deadbands short"},
        {{"dap channels + - +"},
         [](const Pelmarin& p) {
             EXPECT_TRUE(p.autopilot.dapChannels[0]);
             EXPECT_FALSE(p.autopilot.dapChannels[1]);
             EXPECT_TRUE(p.autopilot.dapChannels[2]);
         },
         "key in lower case"},
        {{"DAP CHANNELS"},
         [](const Pelmarin& p) {
             // A missing mark counts as off. The line does not leave the channels as they were, or
             // they would still be on.
             for (bool c : p.autopilot.dapChannels) EXPECT_FALSE(c);
         },
         "marks missing"},
        {{"ANIMATION 3 0 0.5", "ANIMATION 0 1 1.5", "ANIMATION 1 4 0.5", "ANIMATION 2 1 -0.1"},
         [](const Pelmarin& p) {
             // One bad value per line: an index of 3, a position of 1.5, a state of 4 and a
             // position of -0.1. Limiting 1.5 to 1 would give the default position too, but then
             // the state would be 1 and not DEPLOYED, so both are checked.
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(p.body.deployState[i], DEPLOYED);
                 EXPECT_EQ(p.body.deployPosition[i], 1.0);
             }
         },
         "animation lines out of range"},
        {{"TRACK SUN", "TRACK POINT 0.1 0.2 0.3"},
         [](const Pelmarin& p) {
             // The two tracking modes exclude each other: the point line that comes later switches
             // the sun tracking off.
             EXPECT_TRUE(p.autopilot.trackPoint);
             EXPECT_FALSE(p.autopilot.trackSun);
             EXPECT_EQ(p.autopilot.trackTarget.y, 0.2);
         },
         "point after sun"},
        {{"LAUNCH_MODE", "CHECKOUT_MODE"},
         [](const Pelmarin& p) {
             // Likewise the checkout line clears the launch mode set by the line before it.
             EXPECT_FALSE(p.safety.launchMode);
             EXPECT_TRUE(p.safety.checkoutMode);
         },
         "modes"},
        // Not numbers: read as 0 rather than carried into the physics; a
        // tracked point that is no attitude is not taken at all.
        {{"THRUST nan", "XE135 inf", "MISSION TIME inf", "TRACK SUN", "TRACK POINT nan 1 inf",
          "TRACK POINT 0 1e7 0"},
         [](const Pelmarin& p) {
             EXPECT_EQ(p.engines.reactorThrust, 0.0);
             EXPECT_EQ(p.engines.xenonLevel, 0.0);
             EXPECT_EQ(p.body.missionTime, 0.0);
             // Both point lines are refused as a whole, so they neither end the sun tracking nor
             // leave part of their numbers behind: the 1 in the first and the 1e7 in the second
             // must not appear in the target. 1e7 is finite, so a test for finite numbers alone
             // would let it through.
             EXPECT_TRUE(p.autopilot.trackSun);
             EXPECT_FALSE(p.autopilot.trackPoint);
             EXPECT_EQ(p.autopilot.trackTarget.x, 0.0);
             EXPECT_EQ(p.autopilot.trackTarget.y, 0.0);
             EXPECT_EQ(p.autopilot.trackTarget.z, 0.0);
         },
         "nan and inf"},
    };
    for (const Row& row : rows) {
        // A new world for each row, so that no correction can carry over into the next.
        host::World world(spine::TestConfig());
        SCOPED_TRACE(row.what);
        row.check(*Load(world, row.lines));
    }
}

TEST(ScenarioLoad, LoadingResetsTheEngineAutopilotAndAutoRcs) {
    host::World world(spine::TestConfig());
    // The block holds nothing but a host line, so what is checked is the state that loading sets
    // up by itself.
    Pelmarin* p = Load(world, {"FUEL 0:59400 1:3600"});
    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_FALSE(p->autopilot.dapActive);
    EXPECT_FALSE(p->rcs.rcsStringsEnabled);
    EXPECT_TRUE(p->rcs.rcsAutoRecompute) << "kept at its constructor value";
}

TEST(ScenarioLoad, OtherLinesGoToTheHostInTheirPlace) {
    host::World world(spine::TestConfig());
    // The vessel's own line stands last, after a line for the host and one that nobody knows, to
    // show that passing lines on does not end the reading.
    Pelmarin* p = Load(world, {"FUEL 0:1000 1:200", "SOMETHING_ELSE 42", "THRUST 7"});
    VESSEL* v = world.Interface(world.VesselByName("Pelmarin-1"));
    EXPECT_EQ(v->GetPropellantMass(p->body.mainTank), 1000.0) << "a standard line the host read";
    EXPECT_EQ(p->engines.reactorThrust, 7.0);
    // The host keeps what nobody knew and writes it back.
    const auto block = SavedBlock(world, "Pelmarin-1:Pelmarin");
    // The host writes lines in a block with two leading blanks, which the text looked for must
    // include.
    EXPECT_NE(std::find(block.begin(), block.end(), "  SOMETHING_ELSE 42"), block.end());
}

TEST(ScenarioLoad, RoundTripThroughASavedScenario) {
    host::World first(spine::TestConfig());
    Pelmarin* a = Load(first, {"SHUTDOWN", "THRUST 12345", "ANIMATION 0 3 0.75", "DAP CHANNELS - + -",
                               "MISSION TIME 42.5", "TRACK POINT 0.1 0.2 0.3"});
    // No frame is run in either world, so nothing but the text lies between the values set and
    // those read back.
    const std::string saved = first.SaveScenarioText();
    EXPECT_EQ(a->engines.engineState, SHUTDOWN);

    host::World second(spine::TestConfig());
    second.LoadScenarioText(saved);
    Pelmarin* b = AsPelmarin(second, second.VesselByName("Pelmarin-1"));
    // The lookup by name depends on the load having created the vessel, and everything below uses
    // the pointer.
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->engines.engineState, SHUTDOWN);
    EXPECT_EQ(b->engines.reactorThrust, 12345.0);
    EXPECT_EQ(b->body.deployState[0], STOWING);
    EXPECT_EQ(b->body.deployPosition[0], 0.75);
    EXPECT_FALSE(b->autopilot.dapChannels[0]);
    EXPECT_TRUE(b->autopilot.dapChannels[1]);
    EXPECT_EQ(b->body.missionTime, 42.5);
    EXPECT_TRUE(b->autopilot.trackPoint);
    EXPECT_EQ(b->autopilot.trackTarget.z, 0.3);
}

// A line that begins with a key but goes on without a blank is another key,
// unknown to the vessel: the host logs it, keeps it and writes it back, and
// the key it begins with is left as it was.
TEST(ScenarioLoad, KeysAreWholeWords) {
    // Each line starts with the letters of a real key and then goes on: AUTORCS ONCE against
    // AUTORCS ON, TRACK SUNWARD against TRACK SUN. Read by its prefix, each would change one of
    // the values checked below.
    const std::vector<std::string> lines = {"STARTUP_DELAY 5",   "THRUSTER_COUNT 3", "XE135_HALFLIFE 6.7",
                                            "ANIMATIONS 1 1 0.5", "AUTORCS ONCE",     "MELTDOWNS 2",
                                            "TRACK SUNWARD"};
    host::World world(spine::TestConfig());
    // Real values come first, because the lines after them would replace them if misread:
    // THRUSTER_COUNT 3 taken as THRUST would no longer leave 1234.
    std::vector<std::string> scenario = {"THRUST 1234", "XE135 0.25"};
    scenario.insert(scenario.end(), lines.begin(), lines.end());
    Pelmarin* p = Load(world, scenario);
    EXPECT_EQ(p->engines.engineState, OFF);
    EXPECT_EQ(p->engines.reactorThrust, 1234.0);
    EXPECT_EQ(p->engines.xenonLevel, 0.25);
    EXPECT_EQ(p->body.deployState[1], DEPLOYED);
    EXPECT_FALSE(p->rcs.rcsStringsEnabled);
    EXPECT_FALSE(p->autopilot.trackSun);
    const auto block = SavedBlock(world, "Pelmarin-1:Pelmarin");
    for (const std::string& l : lines) {
        EXPECT_TRUE(world.LogContains("Unknown scenario line in Pelmarin-1: " + l)) << l;
        EXPECT_NE(std::find(block.begin(), block.end(), "  " + l), block.end()) << l << " kept";
    }
}

TEST(ScenarioLoad, RefusedLinesKeepTheValueAndAreLogged) {
    struct Row {
        const char* line;
        const char* why;  // null: taken, no log line
    };
    // 99999999999 does not fit in 32 bits. 4294967296 is 2 to the 32nd power and would turn into
    // the valid index 0 if it were narrowed before the range check. 1e999 is beyond the largest
    // double and so counts as not finite.
    const Row rows[] = {
        {"BATTERY CYCLES 99999999999", "number of cycles out of range"},
        {"BATTERY CYCLES -99999999999", "number of cycles out of range"},
        {"ANIMATION 4294967296 2 0.5", "deployable index out of range"},
        {"ANIMATION 5 0 0.5", "deployable index out of range"},
        {"ANIMATION 1 4 0.5", "deployable state out of range"},
        {"ANIMATION 1 1 nan", "deployable position not within 0 to 1"},
        {"ANIMATION 1 1", "an index, a state and a position expected"},
        {"ANIMATION 2 1 1.5", "deployable position not within 0 to 1"},
        {"DEADBANDS 0.1 0.1 0 1e-6 1e-6 1e-6", "attitude deadbands kept (a value not above 0)"},
        {"DEADBANDS 0.1 0.1 0.1", "rate deadbands kept (a value not above 0)"},
        {"BATTERY ACTIVATION nan", "the discharge threshold is not a finite number"},
        {"BATTERY ACTIVATION 1e999", "the discharge threshold is not a finite number"},
        {"BATTERY CYCLES 12", nullptr},
        {"ANIMATION 1 1 0.5", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        host::World world(spine::TestConfig());
        // The cycle count is first set to 5, so that a value kept (5) differs from one reset to
        // the default (0) and from one limited to a range.
        Pelmarin* p = Load(world, {"BATTERY CYCLES 5", r.line});
        const std::string expected = std::string("Pelmarin-1: scenario line \"") + r.line + "\" ignored: " + (r.why ? r.why : "");
        const auto& log = world.Log();
        // Every refusal is counted, whatever its reason, so a line reported twice, or once per
        // group of deadbands, would fail even though the expected text is there.
        const long lines = std::count_if(log.begin(), log.end(), [&](const std::string& l) {
            return l.find("Pelmarin-1: scenario line") != std::string::npos;
        });
        if (r.why == nullptr) {
            EXPECT_EQ(lines, 0);
            // Lines that are taken must leave the log silent; the checks for kept values below do
            // not apply to them, as BATTERY CYCLES 12 replaces the 5.
            continue;
        }
        EXPECT_EQ(lines, 1);
        EXPECT_TRUE(world.LogContains(expected)) << expected;
        if (std::strncmp(r.line, "BATTERY", 7) == 0) {
            // This also covers the BATTERY ACTIVATION rows, where it shows that a refused line
            // does not disturb its neighbour.
            EXPECT_EQ(p->electrical.batteryCycles, 5) << "value kept";
        }
        if (std::strncmp(r.line, "ANIMATION", 9) == 0) {
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(p->body.deployState[i], DEPLOYED);
                EXPECT_EQ(p->body.deployPosition[i], 1.0);
            }
        }
    }
}

// States that between them write every key with values that need all their
// digits; each must save, load and save again to the same scenario text.
TEST(ScenarioRoundTrip, SaveLoadSaveIsAFixedPoint) {
    struct Row {
        const char* what;
        std::function<void(Pelmarin&)> set;
    };
    // Each row sets the fields directly, without going through commands or frames, so that
    // combinations can be saved which a flight would take long to reach.
    const std::vector<Row> rows = {
        {"constructor values", [](Pelmarin&) {}},
        {"launch mode, ullage, every value in full digits",
         [](Pelmarin& p) {
             p.safety.launchMode = true;
             p.autopilot.dapActive = true;
             p.rcs.rcsStringsEnabled = true;
             p.rcs.rcsAutoRecompute = false;
             p.engines.engineState = ULLAGE_BURN;
             // Values with 17 significant digits, and fractions such as 1/3 and 1/7, have no short
             // decimal form. A save with fewer digits would come back as a slightly different
             // number.
             p.engines.ullageTimer = 12.345678901234567;
             p.engines.reactorThrust = 12345.678901234567;
             p.engines.xenonLevel = 0.12345678901234568;
             p.engines.burnStartMass = 150000.0 / 3.0;
             p.rcs.rcsLevel = 1000.0 / 3.0;
             p.autopilot.slew.attDeadband[0] = 0.1 / 3.0;
             p.autopilot.slew.attDeadband[1] = 0.2;
             p.autopilot.slew.attDeadband[2] = 1.0 / 7.0;
             p.autopilot.rateDeadband[0] = 1e-7 / 3.0;
             p.autopilot.rateDeadband[1] = 2e-6;
             p.autopilot.rateDeadband[2] = 3.3e-5;
             p.autopilot.dapChannels[0] = false;
             p.autopilot.dapChannels[2] = false;
             p.autopilot.slew.steadyRate = 0.123456789;
             p.autopilot.slew.slowRate = 1.0 / 30.0;
             p.engines.commandedDeltaV = 1000.0 / 3.0;
             // The last double below 18000. Written with 16 digits it would come back as 18000
             // exactly.
             p.engines.engineLifetime = 17999.999999999996;
             p.body.missionTime = 1234567.8910111213;
             p.electrical.batteryCharge = 3200.0 / 3.0;
             p.electrical.dischargeThreshold = 2600.5;
             p.electrical.batteryCycles = 123456;
             p.body.deployState[0] = DEPLOYING;
             p.body.deployPosition[0] = 1.0 / 3.0;
             p.body.deployState[1] = STOWED;
             p.body.deployPosition[1] = 0.0;
             p.body.deployState[2] = STOWING;
             p.body.deployPosition[2] = 2.0 / 3.0;
             // Both are set on purpose: only the point is written, so the sun tracking must come
             // back off. The comparison below allows for that.
             p.autopilot.trackSun = true;
             p.autopilot.trackPoint = true;
             p.autopilot.trackTarget = {0.1, -2.0 / 3.0, 3.0};
         }},
        {"checkout mode, start-up, sun tracking",
         [](Pelmarin& p) {
             p.safety.checkoutMode = true;
             p.engines.engineState = STARTUP;
             p.autopilot.trackSun = true;
         }},
        {"nominal", [](Pelmarin& p) { p.engines.engineState = NOMINAL; }},
        {"shutdown, tiny and huge values",
         [](Pelmarin& p) {
             p.engines.engineState = SHUTDOWN;
             // The limits of a double: a very small number, the smallest denormal and the largest
             // finite value, none of which may be taken for 0 or for infinity on the way back.
             p.engines.reactorThrust = 1e-300;
             p.engines.xenonLevel = 5e-324;
             p.engines.burnStartMass = 1.7976931348623157e308;
         }},
        {"meltdown, channels off",
         [](Pelmarin& p) {
             p.engines.engineState = MELTDOWN;
             for (bool& c : p.autopilot.dapChannels) c = false;
         }},
        {"RCS strings loaded and waiting for the stack",
         [](Pelmarin& p) {
             // Strings not yet placed on the stack are held as text, so their levels with three
             // decimals, 0.500, must be written back as they stand and not reformatted.
             p.rcs.pendingRcsStrings.emplace_back("FW:Pelmarin-1:16:0.500:Tank 1:3:1.000");
             p.rcs.pendingRcsStrings.emplace_back("B+:Pelmarin-1:2:0.333  ");  // trailing blanks, which a reader drops
         }},
        {"orbital-frame hold",
         [](Pelmarin& p) { p.autopilot.orbitalHold = attitude::OrbitalDirection::RADIAL_OUT; }},
        {"burn set with BURN AT, turning to its attitude",
         [](Pelmarin& p) {
             p.autopilot.orbitalHold = attitude::OrbitalDirection::ORBIT_ANTINORMAL;
             p.executorBurn.direction = attitude::OrbitalDirection::RETROGRADE;
             // The date has a fraction that no decimal text holds exactly, on top of a five-digit
             // day, so it needs the full 17 digits.
             p.executorBurn.mjd = 51982.0 + 1.0 / 3.0;
             p.executorBurn.deltaV = 1000.0 / 3.0;
             p.executorBurn.turning = true;
             p.engines.commandedDeltaV = 1000.0 / 3.0;
         }},
        {"burn set with BURN AT, in its ullage",
         [](Pelmarin& p) {
             p.autopilot.trackSun = true;
             p.engines.engineState = ULLAGE_BURN;
             p.engines.ullageTimer = 7.5;
             p.executorBurn.direction = attitude::OrbitalDirection::RADIAL_IN;
             p.executorBurn.mjd = 51982.123456789;
             p.executorBurn.deltaV = 12.5;
             p.executorBurn.turning = true;
             // A burn that has started also carries its target attitude, which has to survive the
             // save together with the flag.
             p.executorBurn.started = true;
             p.executorBurn.target = {0.1, -2.0 / 3.0, 3.0};
         }},
        {"RCS strings in the table",
         [](Pelmarin& p) {
             p.rcs.rcsStringTable[15] = {{"Pelmarin-1", 2, 2, 0.3333}};
             // The 30 is not part of the saved text. The strings return as waiting text and not as
             // table entries, so the second save writes them from another place than the first and
             // must still give the same lines.
             p.rcs.rcsStringTable[5] = {{"Pelmarin-1", 17, 17, 1.0}, {"Tank-1", 4, 30, 0.25}};
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host::World first(spine::TestConfig());
        Pelmarin* a = AsPelmarin(first, first.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
        row.set(*a);
        // Saved without running a frame, so that the text shows exactly what the row set.
        const std::string saved = first.SaveScenarioText();
        host::World second(spine::TestConfig());
        second.LoadScenarioText(saved);
        // Equal text alone would not be enough: a value rounded in the first save would stay
        // rounded and give the same text again. The fields are therefore compared with the first
        // vessel as well.
        EXPECT_EQ(second.SaveScenarioText(), saved);
        // And the values came back whole, not merely in the same digits.
        const Pelmarin& b = *AsPelmarin(second, second.VesselByName("Pelmarin-1"));
        EXPECT_EQ(b.safety.launchMode, a->safety.launchMode);
        EXPECT_EQ(b.safety.checkoutMode, a->safety.checkoutMode);
        EXPECT_EQ(b.autopilot.dapActive, a->autopilot.dapActive);
        EXPECT_EQ(b.rcs.rcsStringsEnabled, a->rcs.rcsStringsEnabled);
        EXPECT_EQ(b.rcs.rcsAutoRecompute, a->rcs.rcsAutoRecompute);
        EXPECT_EQ(b.engines.engineState, a->engines.engineState);
        EXPECT_EQ(b.engines.ullageTimer, a->engines.ullageTimer);
        EXPECT_EQ(b.engines.reactorThrust, a->engines.reactorThrust);
        EXPECT_EQ(b.engines.xenonLevel, a->engines.xenonLevel);
        EXPECT_EQ(b.engines.burnStartMass, a->engines.burnStartMass);
        EXPECT_EQ(b.rcs.rcsLevel, a->rcs.rcsLevel);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(b.autopilot.slew.attDeadband[i], a->autopilot.slew.attDeadband[i]);
            EXPECT_EQ(b.autopilot.rateDeadband[i], a->autopilot.rateDeadband[i]);
            EXPECT_EQ(b.autopilot.dapChannels[i], a->autopilot.dapChannels[i]);
            EXPECT_EQ(b.body.deployState[i], a->body.deployState[i]);
            EXPECT_EQ(b.body.deployPosition[i], a->body.deployPosition[i]);
        }
        EXPECT_EQ(b.autopilot.slew.steadyRate, a->autopilot.slew.steadyRate);
        EXPECT_EQ(b.autopilot.slew.slowRate, a->autopilot.slew.slowRate);
        EXPECT_EQ(b.engines.commandedDeltaV, a->engines.commandedDeltaV);
        EXPECT_EQ(b.engines.engineLifetime, a->engines.engineLifetime);
        EXPECT_EQ(b.body.missionTime, a->body.missionTime);
        EXPECT_EQ(b.electrical.batteryCharge, a->electrical.batteryCharge);
        EXPECT_EQ(b.electrical.dischargeThreshold, a->electrical.dischargeThreshold);
        EXPECT_EQ(b.electrical.batteryCycles, a->electrical.batteryCycles);
        EXPECT_EQ(b.autopilot.trackPoint, a->autopilot.trackPoint);
        EXPECT_EQ(b.autopilot.trackSun, a->autopilot.trackSun && !a->autopilot.trackPoint) << "point tracking takes precedence";
        // The target is compared only while a point is tracked.
        if (a->autopilot.trackPoint) {
            EXPECT_EQ(b.autopilot.trackTarget.x, a->autopilot.trackTarget.x);
            EXPECT_EQ(b.autopilot.trackTarget.y, a->autopilot.trackTarget.y);
            EXPECT_EQ(b.autopilot.trackTarget.z, a->autopilot.trackTarget.z);
        }
        // Sun and point tracking each rule out an orbital hold, so a hold is expected back only
        // where neither is on.
        EXPECT_EQ(b.autopilot.orbitalHold, a->autopilot.trackSun || a->autopilot.trackPoint ? attitude::OrbitalDirection::NONE : a->autopilot.orbitalHold);
        EXPECT_EQ(b.executorBurn.direction, a->executorBurn.direction);
        EXPECT_EQ(b.executorBurn.mjd, a->executorBurn.mjd);
        EXPECT_EQ(b.executorBurn.deltaV, a->executorBurn.deltaV);
        EXPECT_EQ(b.executorBurn.turning, a->executorBurn.turning);
        EXPECT_EQ(b.executorBurn.started, a->executorBurn.started);
        EXPECT_EQ(b.executorBurn.target.x, a->executorBurn.target.x);
        EXPECT_EQ(b.executorBurn.target.y, a->executorBurn.target.y);
        EXPECT_EQ(b.executorBurn.target.z, a->executorBurn.target.z);
        // Every string comes back, waiting for the stack as loaded strings do.
        EXPECT_EQ(b.rcs.pendingRcsStrings.size(), a->rcs.pendingRcsStrings.size() + a->rcs.rcsStringTable.size());
    }
}

// A mission resumed from a save flies on as the one flown straight through:
// 1000 s, a save, a load and 1000 s more end where 2000 s flown straight do,
// within 1e-9 relative. The vessel is busy at the save: coasting with xenon
// decaying and the vessel turning; or in the shutdown ramp of a 300 m/s burn
// begun at 700 s (reactors, burn monitor, drawdown and centre-of-mass shift
// all running); or holding a commanded roll rate with changed gains (a
// derivative and an integral term, whose memory matters) and a burn queued
// for 1200 s, after the save.
TEST(ScenarioResume, FlyingOnFromASaveEqualsFlyingStraight) {
    struct End {
        VECTOR3 pos, vel, att, omega;
        double mass, mainTank, secondTank, thrust, xenon, missionTime, lifetime, burnDv, nongravDv;
        EngineState state;
        std::size_t queued;
        VECTOR3 rates;
    };
    // The vessel is looked up by name, so the same code serves the world that created it and the
    // one that loaded it.
    auto end = [](host::World& w) {
        Pelmarin* p = AsPelmarin(w, w.VesselByName("Pelmarin-1"));
        End e;
        p->GetGlobalPos(e.pos);
        p->GetGlobalVel(e.vel);
        p->GetGlobalOrientation(e.att);
        p->GetAngularVel(e.omega);
        e.mass = p->GetMass();
        e.mainTank = p->GetPropellantMass(p->body.mainTank);
        e.secondTank = p->GetPropellantMass(p->body.secondTank);
        e.thrust = p->engines.reactorThrust;
        e.xenon = p->engines.xenonLevel;
        e.missionTime = p->body.missionTime;
        e.lifetime = p->engines.engineLifetime;
        e.state = p->engines.engineState;
        e.burnDv = p->engines.burnDeltaV;
        e.queued = p->timedCommands.size();
        e.rates = p->autopilot.commandedRates;
        // Since the resumed world's start: what the rest of the flight felt.
        e.nongravDv = w.NonGravDeltaV(w.VesselByName("Pelmarin-1"));
        return e;
    };
    struct Row {
        const char* what;
        VECTOR3 spin;                      // [rad/s]
        std::vector<std::string> lines;
        std::vector<std::string> commands;  // typed at 700 s
        EngineState atSave;
    };
    // A commands file whose burn comes after the save, and a command due
    // with it that is still queued at the end.
    const std::string queued = testing::TempDir() + "resume_" + std::to_string(::getpid()) + ".cmd";
    {
        std::ofstream out(queued, std::ios::binary);
        // With the stream's usual six digits, 51982.0139 would be written as 51982 and the burn
        // would be due long before the save.
        out.precision(17);
        out << 51982.0 + 1200.0 / 86400.0 << " BURN FOR DV 50\n";
        out << 51982.0 + 1200.0 / 86400.0 << " YDOT -0.005\n";
        // A full day after the start, far beyond the 2000 s flown, so this command must still be
        // waiting at the end of both flights.
        out << 51983.0 << " SHUTDOWN NOW\n";
    }
    const Row rows[] = {
        {"coast", {0.001, -0.002, 0.0005}, {"XE135 0.9"}, {}, OFF},
        {"burn through the save", {0, 0, 0}, {}, {"BURN FOR DV 300"}, SHUTDOWN},
        {"held rate, new gains, queued burn",
         {0, 0.0002, 0},
         {"RATE_DAP"},
         {"RDOT 0.01", "TVC PITCH PROP 20", "RCS ROLL DERIV 2", "RCS YAW INT 0.5", "LOAD COMMANDS " + queued},
         OFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        host::World straight(spine::TestConfig());
        host::VesselSpawn spawn = spine::Orbiting("Pelmarin-1", "Pelmarin");
        spawn.vrot = row.spin;
        spawn.scenarioLines = row.lines;
        Pelmarin* p = AsPelmarin(straight, straight.CreateVessel(spawn));
        // 7000 steps of 0.1 s make 700 s. The 3000 below lead to the save at 1000 s, and the 10000
        // after it to 2000 s.
        straight.RunFrames(7000);
        // Each text is copied because the command box takes a buffer it may write to, which a
        // string of the const table cannot give.
        for (std::string text : row.commands) Pelmarin::CommandBox(nullptr, text.data(), p);
        straight.RunFrames(3000);
        // The row is only worth flying if the save falls into the phase it names; a burn that had
        // already ended by now would test nothing but a coast.
        ASSERT_EQ(p->engines.engineState, row.atSave);
        const std::string saved = straight.SaveScenarioText();
        // True for the held-rate row alone: the coast has no commands, and the burn row is in
        // SHUTDOWN at the save.
        const bool extra = !row.commands.empty() && row.atSave == OFF;
        for (const char* key : {"COMMANDED_RATES", "PID_CONTROLLER", "QUEUED COMMAND"}) {
            // Written only when they differ from a new vessel's.
            EXPECT_EQ(saved.find(key) != std::string::npos, extra) << key;
        }
        const double xenonAtSave = p->engines.xenonLevel;
        // The resumed world starts its own sum of felt velocity change at the load, so the part
        // before the save has to be taken off the straight flight.
        const double feltAtSave = straight.NonGravDeltaV(straight.VesselByName("Pelmarin-1"));
        straight.RunFrames(10000);
        const End a = end(straight);
        // A guard: if the xenon stood still, the comparison of it below would hold even if its
        // decay were lost in the save.
        ASSERT_NE(a.xenon, xenonAtSave) << "the xenon changes on after the save";

        host::World resumed(spine::TestConfig());
        // Only the text is handed over; neither the first world nor the commands file's name is
        // passed to the second.
        resumed.LoadScenarioText(saved);
        resumed.RunFrames(10000);
        const End b = end(resumed);
        // Relative to the size of the value (of the whole vector for vectors).
        auto near = [](double x, double y) { return std::fabs(x - y) <= 1e-9 * std::fabs(x); };
        auto nearV = [](const VECTOR3& x, const VECTOR3& y) {
            const double d =
                std::sqrt((x.x - y.x) * (x.x - y.x) + (x.y - y.y) * (x.y - y.y) + (x.z - y.z) * (x.z - y.z));
            // Measured against the length of the vector, so a component near zero is not held to a
            // tolerance of its own. For an orbit radius of 6771 km this allows about 7 mm.
            return d <= 1e-9 * std::sqrt(x.x * x.x + x.y * x.y + x.z * x.z);
        };
        EXPECT_PRED2(nearV, a.pos, b.pos);
        EXPECT_PRED2(nearV, a.vel, b.vel);
        EXPECT_PRED2(nearV, a.att, b.att);
        EXPECT_PRED2(nearV, a.omega, b.omega);
        EXPECT_PRED2(near, a.mass, b.mass);
        EXPECT_PRED2(near, a.mainTank, b.mainTank);
        EXPECT_PRED2(near, a.secondTank, b.secondTank);
        EXPECT_PRED2(near, a.xenon, b.xenon);
        EXPECT_PRED2(near, a.missionTime, b.missionTime);
        EXPECT_PRED2(near, a.lifetime, b.lifetime);
        EXPECT_EQ(a.thrust, b.thrust);
        EXPECT_EQ(a.state, b.state);
        EXPECT_PRED2(near, a.burnDv, b.burnDv);
        // The straight flight is reduced to what it felt after the save, so that both sides cover
        // the same 1000 s.
        EXPECT_PRED2(near, a.nongravDv - feltAtSave, b.nongravDv);
        EXPECT_EQ(a.queued, b.queued);
        EXPECT_PRED2(nearV, a.rates, b.rates);
        if (extra) {
            // The burn asks for 50 m/s and is due 200 s after the load, so nearly all of it must
            // be felt in the resumed world.
            EXPECT_GT(b.nongravDv, 45.0) << "the queued burn flew";
            EXPECT_EQ(a.queued, 1u) << "the last command still waits";
            EXPECT_EQ(a.rates.z, 0.01);
            // The roll rate was set before the save and the yaw rate by a command that was still
            // queued then, so the two show that both a set rate and a waiting one were carried
            // over.
            EXPECT_EQ(a.rates.y, -0.005);
        }
    }
}

TEST(RcsText, FormatOfOneString) {
    // The second of the two numbers differs in the second entry, 12 and 30, to show that the text
    // takes the first.
    const std::vector<stack::RcsEntry> entries = {{"Pelmarin-1", 4, 4, 1.0}, {"T", 12, 30, 0.12345}};
    std::string text;
    ASSERT_TRUE(stack::FormatRcsString(11, entries, text));
    // This format rounds to three decimals, 0.12345 to 0.123, unlike the scenario lines, which
    // keep every digit.
    EXPECT_EQ(text, "P-:Pelmarin-1:4:1.000:T:12:0.123");
    // The roles run from 4 to 15, so one below and one above are refused, and so is a group with
    // no entries.
    EXPECT_FALSE(stack::FormatRcsString(3, entries, text));
    EXPECT_FALSE(stack::FormatRcsString(16, entries, text));
    EXPECT_FALSE(stack::FormatRcsString(4, {}, text));
    const char* codes[12] = {"FW", "BK", "UP", "DN", "LF", "RT", "P+", "P-", "Y-", "Y+", "B-", "B+"};
    // The codes are stored from role 4 on, hence the shift: role 10 is entry 6, P+.
    for (int role = 4; role <= 15; ++role) EXPECT_STREQ(stack::RcsRoleCode(role), codes[role - 4]);
    // Into a small buffer: cut at its end, terminated.
    char small[10];
    // Filled with a visible character first, so that a missing terminator would leave an x where
    // the text should end.
    std::memset(small, 'x', sizeof small);
    ASSERT_TRUE(stack::FormatRcsString(11, entries, small, sizeof small));
    // Ten bytes hold nine characters and the terminator. The call still reports success, so its
    // result does not tell a caller that the text was cut.
    EXPECT_STREQ(small, "P-:Pelmar");
    // A name holding a conversion is text, not format.
    ASSERT_TRUE(stack::FormatRcsString(4, {{"%s%n%d", 1, 1, 0.5}}, text));
    EXPECT_EQ(text, "FW:%s%n%d:1:0.500");
}

}  // namespace

namespace {

// The keys beyond the original set are read as strictly as the commands that
// set them: a line with a value that is not finite, out of the command's
// range, short of a number or followed by more is ignored with its log line,
// and the vessel then flies exactly as it would without the line.
TEST(ScenarioLoad, BadNewKeysAreIgnoredWithALineAndTheFlightIsAsWithoutThem) {
    struct Row {
        const char* line;
        const char* why;
    };
    const char* const kAngles = "three finite angles of at most 1e6 in magnitude expected; the burn's attitude is "
                                "worked out again from the orbit";
    const char* const kRates = "three finite rates of at most 1e6 deg/s in magnitude expected";
    // Each row breaks one condition: nan and inf, finite numbers past the limit such as 1e308 and
    // 2e6, too few or too many numbers, text in place of a number, and 0x10, which the C library
    // would read as 16.
    const Row rows[] = {
        {"BURN STARTED nan nan nan", kAngles},
        {"BURN STARTED 1e308 0 0", kAngles},
        {"BURN STARTED 1", kAngles},
        {"BURN STARTED 0x10 0 0", kAngles},
        {"BURN AT 51982.03 FOR DV 9e9 PROGRADE", "a velocity change above 0 and at most 500000 m/s expected"},
        {"BURN AT 51982.03 FOR DV nan PROGRADE", "a velocity change above 0 and at most 500000 m/s expected"},
        {"BURN AT inf FOR DV 100 PROGRADE", "a finite date above 0 expected"},
        {"COMMANDED_RATES nan 0 0", kRates},
        {"COMMANDED_RATES abc 0.2 0.3", kRates},
        {"COMMANDED_RATES 2e6 0 0", kRates},
        {"COMMANDED_RATES 0.01 0.02", kRates},
        {"COMMANDED_RATES 0.01 0.02 0.03 0.04", kRates},
        {"QUEUED COMMAND 51982.03 1.5 PDOT 0.1", "a nesting of 1 to 64 expected"},
    };
    // The base already turns the vessel with rates of its own, and the tested line comes after it.
    // A bad line that was taken, even in part, would replace these rates and change the flight.
    const std::vector<std::string> base = {"RATE_DAP", "COMMANDED_RATES 0.02 -0.01 0.005"};
    struct End {
        VECTOR3 pos, omega;
        std::size_t queued;
    };
    auto fly = [](host::World& world, Pelmarin* p) {
        // 300 steps of 0.1 s make 30 s, long before the 51982.03 of the queued command, so one
        // that was wrongly accepted would still be in the queue and be counted.
        world.RunFrames(300);
        End e;
        p->GetGlobalPos(e.pos);
        p->GetAngularVel(e.omega);
        e.queued = p->timedCommands.size();
        return e;
    };
    host::World plain(spine::TestConfig());
    const End expected = fly(plain, Load(plain, base));
    // If the base flight did not turn, the equal rotation rates below would prove nothing.
    ASSERT_GT(std::fabs(expected.omega.x), 1e-4) << "the base flight turns";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        host::World world(spine::TestConfig());
        std::vector<std::string> lines = base;
        lines.push_back(r.line);
        Pelmarin* p = Load(world, lines);
        EXPECT_TRUE(world.LogContains(std::string("Pelmarin-1: scenario line \"") + r.line + "\" ignored: " + r.why));
        // Checked before flying, as it shows directly that no burn was set up from a line that was
        // refused.
        EXPECT_EQ(p->executorBurn.direction, attitude::OrbitalDirection::NONE);
        const End e = fly(world, p);
        // Exact equality, not a tolerance: both worlds take the same steps from the same state, so
        // the smallest effect of the line would show.
        EXPECT_EQ(e.pos.x, expected.pos.x);
        EXPECT_EQ(e.pos.z, expected.pos.z);
        EXPECT_EQ(e.omega.x, expected.omega.x);
        EXPECT_EQ(e.omega.y, expected.omega.y);
        EXPECT_EQ(e.omega.z, expected.omega.z);
        EXPECT_EQ(e.queued, expected.queued);
    }
}

// Rates a tracking mode works out every step are not saved: an orbital hold
// is such a mode too.
TEST(ScenarioSave, CommandedRatesAreNotWrittenDuringAnOrbitalHold) {
    host::World world(spine::TestConfig());
    Pelmarin* p = AsPelmarin(world, world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
    p->autopilot.commandedRates = {0.0, 0.0649, 0.0};
    // Saves again at every call, so the same check serves before and after the hold is set.
    auto written = [&] {
        const std::vector<std::string> lines = ModuleLines(world);
        return std::any_of(lines.begin(), lines.end(),
                           [](const std::string& l) { return l.rfind("  COMMANDED_RATES", 0) == 0; });
    };
    EXPECT_TRUE(written());
    // The rates themselves are left as they were, so it is the hold alone that makes the line
    // disappear.
    p->autopilot.orbitalHold = attitude::OrbitalDirection::PROGRADE;
    EXPECT_FALSE(written());
}

// A queued command keeps every character through a save: a " #" would
// otherwise start a comment, a trailing blank be dropped, a "%" misread.
TEST(ScenarioRoundTrip, QueuedCommandTextsKeepEveryCharacter) {
    // Each text carries one hazard: a # after a blank, once within a path and once near the end, a
    // trailing blank, a percent sign and a tab. The %25 must not come back as a single %, so the
    // percent sign itself has to be escaped too.
    const std::vector<std::string> texts = {"LOAD COMMANDS out/r3-hash #2.cmd", "AUTO RCS LEVEL 500 #x", "PDOT 0.1 ",
                                            "LOAD COMMANDS 100%25.cmd", "BEACONS ON\ttab"};
    host::World world(spine::TestConfig());
    Pelmarin* p = AsPelmarin(world, world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
    for (std::size_t i = 0; i < texts.size(); ++i) {
        commands::TimedCommand c;
        // The dates lie one day apart, so the order in which the commands come due is the order of
        // the texts.
        c.time = 51983.0 + static_cast<double>(i);
        c.text = texts[i];
        commands::PushCommand(p->timedCommands, c);
    }
    const std::string saved = world.SaveScenarioText();
    // The line holds the date, the nesting, here 1 although it was not set above, and then the
    // text, in which # is written as %23.
    EXPECT_NE(saved.find("  QUEUED COMMAND 51983 1 LOAD COMMANDS out/r3-hash %232.cmd\n"), std::string::npos) << saved;
    host::World again(spine::TestConfig());
    again.LoadScenarioText(saved);
    EXPECT_EQ(again.SaveScenarioText(), saved);
    Pelmarin* q = AsPelmarin(again, again.VesselByName("Pelmarin-1"));
    ASSERT_EQ(q->timedCommands.size(), texts.size());
    for (std::size_t i = 0; i < texts.size(); ++i) {
        commands::TimedCommand c;
        // The time given is far beyond all the dates, so each call yields the earliest command
        // left, and the index matches that of the text pushed.
        ASSERT_TRUE(commands::PopDueCommand(q->timedCommands, 1e9, c));
        EXPECT_EQ(c.text, texts[i]);
    }
}

}  // namespace
