// Commands carried out by a Pelmarin in the host: typed into the command box,
// sent as generic message 11604, or taken from a commands file at their time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "Pelmarin.h"
#include "world.h"

namespace {

// Metres and seconds, as CircularOrbit takes them here. The tank in RcsStringCommands is spawned
// from the same three figures as the fixture's Pelmarin, so both vessels start on the same orbit.
constexpr double kEarthGM = 3.986004418e14;
constexpr double kEarthRadius = 6371000.0;

// The step is in seconds and mjd in days. With the default start, a commands file line timed
// 51982.0 is due in the very first frame, which the log and self-loading tests rely on.
host::WorldConfig Config(double mjd = 51982.0, double step = 0.1) {
    host::WorldConfig cfg;
    cfg.modulesDir = TEST_MODULES_DIR;
    cfg.mjd = mjd;
    cfg.step = step;
    return cfg;
}

// One world with a single undocked Pelmarin. h and p are plain pointers to things the world owns,
// so they are valid only as long as the fixture lives. Tests read and write the module's members
// directly through p.
struct Fixture {
    host::World world;
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
    explicit Fixture(const host::WorldConfig& cfg = Config()) : world(cfg) {
        host::VesselSpawn s;
        s.name = "Pelmarin-1";
        s.className = "Pelmarin";
        host::CircularOrbit(kEarthGM, kEarthRadius, 400000.0, s.rpos, s.rvel);
        h = world.CreateVessel(s);
        p = static_cast<Pelmarin*>(world.Interface(h));
    }
    // Calls the command box's callback directly, with p as its user data, so no box has to be
    // opened and no frame passes: the effect can be checked on the next line. The result is the
    // callback's own, true meaning that the box closes.
    bool Type(const std::string& line) {
        // The callback takes a writable, NUL-terminated char pointer, so it gets a copy of its own
        // and the caller's string cannot be altered.
        std::vector<char> text(line.begin(), line.end());
        text.push_back('\0');
        return Pelmarin::CommandBox(nullptr, text.data(), p);
    }
    // Counts log lines, not occurrences: a line holding the fragment twice adds 1. An empty
    // fragment would match every line.
    int LogCount(const std::string& fragment) const {
        int n = 0;
        for (const std::string& l : world.Log()) n += l.find(fragment) != std::string::npos;
        return n;
    }
};

// A file in the test's temporary folder with the given text.
std::string WriteFile(const std::string& name, const std::string& text) {
    // The process id keeps test processes running side by side from writing over each other's
    // files. Within one process, a name used twice is the same file and the later text replaces
    // the earlier.
    const std::string path = testing::TempDir() + "cmd_" + std::to_string(getpid()) + "_" + name;
    // The stream is a temporary, closed at the end of this statement, so the whole text is in the
    // file before the path is returned. Binary mode keeps a "\r\n" in the text exactly as given.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// Each row types its lines in order into a fresh vessel, then checks the state they leave
// together. Earlier lines in a row often set a value away from its default, so that the last
// line's fallback or refusal can be told from no effect at all.
TEST(CommandEffects, MemberWritesWithTheirFloors) {
    struct Row {
        std::vector<std::string> lines;
        std::function<void(Fixture&)> check;
    };
    const std::vector<Row> rows = {
        {{"pdot 0.1", "YDOT -0.2", "RDOT0.3"},
         [](Fixture& f) {
             // Words match in either case, and the number may follow without a blank, as in
             // "RDOT0.3". Exact comparison is sound because both sides are the double nearest to
             // the same decimal.
             EXPECT_EQ(f.p->autopilot.commandedRates.x, 0.1);
             EXPECT_EQ(f.p->autopilot.commandedRates.y, -0.2);
             EXPECT_EQ(f.p->autopilot.commandedRates.z, 0.3);
         }},
        {{"PDOT 1", "PDOTx"}, [](Fixture& f) { EXPECT_EQ(f.p->autopilot.commandedRates.x, 0.0); }},
        // Beyond 1e6 deg/s a rate is refused and the one in force kept.
        {{"PDOT 0.1", "YDOT -0.2", "RDOT 1e6", "PDOT 1e308", "YDOT -1.000001e6", "RDOT 1e7"},
         [](Fixture& f) {
             // The limit itself is taken: RDOT 1e6 is stored, and the later 1e7 leaves it there.
             // YDOT -1.000001e6 is just 1 deg/s beyond the limit on the negative side, so -0.2
             // stays.
             EXPECT_EQ(f.p->autopilot.commandedRates.x, 0.1);
             EXPECT_EQ(f.p->autopilot.commandedRates.y, -0.2);
             EXPECT_EQ(f.p->autopilot.commandedRates.z, 1e6);
             EXPECT_TRUE(f.world.LogContains("Pelmarin-1: command (box): PDOT 1e308: refused: a rate larger than 1e6 "
                                             "deg/s in magnitude"));
         }},
        {{"STEADY RATE 0.7", "SLOW RATE 0.01", "STEADY RATE 1e308", "SLOW RATE 2e6"},
         [](Fixture& f) {
             EXPECT_EQ(f.p->autopilot.slew.steadyRate, 0.7);
             EXPECT_EQ(f.p->autopilot.slew.slowRate, 0.01);
         }},
        {{"DISCHARGE THRESHOLD 5"}, [](Fixture& f) { EXPECT_EQ(f.p->electrical.dischargeThreshold, 7.0); }},
        {{"DISCHARGE THRESHOLD 1800"}, [](Fixture& f) { EXPECT_EQ(f.p->electrical.dischargeThreshold, 1800.0); }},
        {{"RECOMPUTE RCS MANUAL"}, [](Fixture& f) { EXPECT_FALSE(f.p->rcs.rcsAutoRecompute); }},
        {{"RECOMPUTE RCS MANUAL", "RECOMPUTE RCS AUTO"}, [](Fixture& f) { EXPECT_TRUE(f.p->rcs.rcsAutoRecompute); }},
        {{"AUTO RCS ENABLE"}, [](Fixture& f) { EXPECT_TRUE(f.p->rcs.rcsStringsEnabled); }},
        {{"AUTO RCS ENABLE", "AUTO RCS INHIBIT"}, [](Fixture& f) { EXPECT_FALSE(f.p->rcs.rcsStringsEnabled); }},
        {{"AUTO XYZ ENABLE", "AUTO RCS ENABLEX"}, [](Fixture& f) { EXPECT_TRUE(f.p->rcs.rcsStringsEnabled); }},
        {{"RECOMPUTE RCS MANUAL", "AUTO RCS LEVEL 250"}, [](Fixture& f) { EXPECT_EQ(f.p->rcs.rcsLevel, 250.0); }},
        {{"RECOMPUTE RCS MANUAL", "AUTO RCS LEVEL 250", "AUTO RCS LEVEL 0"},
         [](Fixture& f) { EXPECT_EQ(f.p->rcs.rcsLevel, 1000.0); }},
        {{"STEADY RATE -1", "SLOW RATE 0.01"},
         [](Fixture& f) {
             // A rate that is not above 0 is replaced by the default instead of being refused: -1
             // gives 0.2. This differs from a rate that is too large, which keeps the value in
             // force.
             EXPECT_EQ(f.p->autopilot.slew.steadyRate, 0.2);
             EXPECT_EQ(f.p->autopilot.slew.slowRate, 0.01);
         }},
        {{"STEADY RATE 0.7", "SLOW RATE x"},
         [](Fixture& f) {
             EXPECT_EQ(f.p->autopilot.slew.steadyRate, 0.7);
             // Text that is no number ends the same way as a rate not above 0, at 0.05. The steady
             // rate of 0.7 shows that the fallback of one rate leaves the other alone.
             EXPECT_EQ(f.p->autopilot.slew.slowRate, 0.05);
         }},
        {{"ATT DB PITCH 0.1", "ATT DB YAW 0.2", "att db roll -3", "ATT DB  PITCH 0.9"},
         [](Fixture& f) {
             EXPECT_EQ(f.p->autopilot.slew.attDeadband[0], 0.1) << "two blanks: the sub-word is not at its offset";
             EXPECT_EQ(f.p->autopilot.slew.attDeadband[1], 0.2);
             EXPECT_EQ(f.p->autopilot.slew.attDeadband[2], 0.05);
         }},
        {{"RATE DB PITCH 1e-5", "RATE DB YAW 0", "RATE DB ROLL 3e-6"},
         [](Fixture& f) {
             EXPECT_EQ(f.p->autopilot.rateDeadband[0], 1e-5);
             // The rate deadband's fallback is 1e-7, so a typed 0 does not give a band of zero
             // width.
             EXPECT_EQ(f.p->autopilot.rateDeadband[1], 1e-7);
             EXPECT_EQ(f.p->autopilot.rateDeadband[2], 3e-6);
         }},
        {{"DEADBANDS 1 1 1 1 1 1", "HELLO", ""},
         [](Fixture& f) {
             for (int i = 0; i < 3; ++i) {
                 EXPECT_EQ(f.p->autopilot.slew.attDeadband[i], 0.05);
                 EXPECT_EQ(f.p->autopilot.rateDeadband[i], 1e-7);
             }
         }},
        {{"PDOT 1", "YDOT 2", "RDOT 3", "TRACK SUN OFF"},
         [](Fixture& f) {
             // TRACK SUN OFF zeroes the three commanded rates even though Sun tracking had not
             // been switched on before it.
             EXPECT_EQ(f.p->autopilot.commandedRates.x, 0.0);
             EXPECT_EQ(f.p->autopilot.commandedRates.y, 0.0);
             EXPECT_EQ(f.p->autopilot.commandedRates.z, 0.0);
             EXPECT_FALSE(f.p->autopilot.trackSun);
         }},
        {{"BEACONS ON"},
         [](Fixture& f) {
             for (BEACONLIGHTSPEC* b : f.world.Beacons(f.h)) EXPECT_TRUE(b->active);
         }},
        {{"BEACONS ON", "BEACONS OFTEN"},
         [](Fixture& f) {
             // OFTEN is taken as off, so the word need not end where OFF does. The beacons are lit
             // first, so that finding them dark shows a change.
             for (BEACONLIGHTSPEC* b : f.world.Beacons(f.h)) EXPECT_FALSE(b->active);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.lines.front());
        Fixture f;
        ASSERT_NE(f.p, nullptr);
        for (const std::string& l : row.lines) EXPECT_TRUE(f.Type(l)) << "the box always closes";
        row.check(f);
    }
}

// Setting a gain must also clear the controller's memory, since an integral and a previous error
// gathered under the old gain would otherwise act on with the new one. The test checks that
// exactly the named controller restarts.
TEST(CommandEffects, GainsSetAndTheControllerRestarts) {
    struct Row {
        const char* line;
        const char* controller;
        // A pointer to member names the gain each row expects to change, so one loop can check Kp,
        // Ki and Kd alike.
        double attitude::PidController::*gain;
        double value;
    };
    const Row rows[] = {
        {"TVC Pitch Prop 100.0", "TVC Pitch", &attitude::PidController::Kp, 100.0},
        {"TVC YAW INT 0.5", "TVC Yaw", &attitude::PidController::Ki, 0.5},
        {"RCS PITCH DERIV 0.25", "RCS Pitch", &attitude::PidController::Kd, 0.25},
        {"RCS YAW PROP x", "RCS Yaw", &attitude::PidController::Kp, 0.0},
        {"RCS ROLL DERIV 2", "RCS Roll", &attitude::PidController::Kd, 2.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.line);
        Fixture f;
        // Every controller gets a marked history first. After "TVC YAW INT 0.5", TVC Yaw must read
        // 0, 0 and true, while the others still hold 1.5, 2.5 and false.
        for (attitude::PidController& pid : f.p->autopilot.pidControllers) {
            pid.previousError = 1.5;
            pid.integral = 2.5;
            pid.firstUpdate = false;
        }
        f.Type(r.line);
        for (const attitude::PidController& pid : f.p->autopilot.pidControllers) {
            const bool target = pid.name == r.controller;
            if (target) {
                EXPECT_EQ(pid.*r.gain, r.value);
            }
            EXPECT_EQ(pid.previousError, target ? 0.0 : 1.5) << pid.name;
            EXPECT_EQ(pid.integral, target ? 0.0 : 2.5) << pid.name;
            EXPECT_EQ(pid.firstUpdate, target) << pid.name;
        }
    }
    // A clause or axis that is not one of the words changes no controller.
    Fixture f;
    // A copy by value, compared by index below, so it also relies on the commands leaving the
    // order of the controllers as it is.
    const std::vector<attitude::PidController> before = f.p->autopilot.pidControllers;
    // Roll is an axis for RCS but not for TVC, GAIN is not a clause, and the second blank in the
    // last line moves ROLL away from the offset where it is looked for.
    for (const char* l : {"TVC ROLL PROP 9", "TVC PITCH GAIN 9", "RCS  ROLL PROP 9"}) f.Type(l);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(f.p->autopilot.pidControllers[i].Kp, before[i].Kp);
        EXPECT_EQ(f.p->autopilot.pidControllers[i].Kd, before[i].Kd);
        EXPECT_EQ(f.p->autopilot.pidControllers[i].Ki, before[i].Ki);
    }
}

TEST(CommandEffects, EngineCommands) {
    Fixture f;
    // Outside a running burn the cut-off is not taken.
    f.Type("SHUTDOWN AT DV 50");
    EXPECT_EQ(f.p->engines.commandedDeltaV, 0.0);

    // The command does not start the engines itself. It stores the dV and a planned burn time and
    // raises the main group's level to 1; the next frame reads that level and enters the ullage
    // burn.
    f.Type("BURN FOR DV 100");
    EXPECT_EQ(f.p->engines.commandedDeltaV, 100.0);
    EXPECT_GT(f.p->engines.plannedBurnTime, 0.0);
    EXPECT_EQ(f.p->GetThrusterGroupLevel(THGROUP_MAIN), 1.0) << "the start request for the next step";
    f.world.Frame();
    EXPECT_EQ(f.p->engines.engineState, ULLAGE_BURN);
    // A second frame is needed because the level is only seen back at 0 after the step that
    // follows the one acting on it. A level left at 1 would stand as a further start request.
    f.world.Frame();
    EXPECT_EQ(f.p->GetThrusterGroupLevel(THGROUP_MAIN), 0.0) << "the request lasts one step";

    // The state is set by hand so that the cut-off commands meet running engines without the
    // ullage and start-up being flown first.
    f.p->engines.engineState = NOMINAL;
    f.Type("SHUTDOWN AT DV 75");
    EXPECT_EQ(f.p->engines.commandedDeltaV, 75.0);
    f.Type("SHUTDOWN AT DV 0");
    EXPECT_EQ(f.p->engines.commandedDeltaV, 0.0) << "0 removes the cut-off";
    f.Type("SHUTDOWN NOW");
    EXPECT_EQ(f.p->engines.engineState, SHUTDOWN);
}

TEST(CommandEffects, TrackingCommands) {
    // Angles are typed in degrees but kept in radians: 10 deg must be found as about 0.1745.
    constexpr double kRad = 3.141592653589793 / 180.0;
    Fixture f;
    f.Type("PDOT 1");
    f.Type("TRACK SUN ON");
    EXPECT_TRUE(f.p->autopilot.trackSun);
    EXPECT_EQ(f.p->autopilot.commandedRates.x, 0.0);
    f.Type("TRACK EULER 10 20 30");
    EXPECT_TRUE(f.p->autopilot.trackPoint);
    // The Sun and a point are exclusive targets: choosing either one clears the other's flag,
    // checked here in one direction and near the end of the test in the other.
    EXPECT_FALSE(f.p->autopilot.trackSun);
    EXPECT_NEAR(f.p->autopilot.trackTarget.x, 10 * kRad, 1e-6);
    EXPECT_NEAR(f.p->autopilot.trackTarget.z, 30 * kRad, 1e-6);
    // A zero quaternion is refused and leaves the target; a unit one replaces it.
    f.Type("TRACK QUAT 0 0 0 0");
    // Still the 20 deg from the Euler command. A zero quaternion has no direction to normalise, so
    // it cannot stand for an attitude.
    EXPECT_NEAR(f.p->autopilot.trackTarget.y, 20 * kRad, 1e-6);
    f.Type("TRACK QUAT 1 0 0 0");
    EXPECT_TRUE(f.p->autopilot.trackPoint);
    EXPECT_NEAR(f.p->autopilot.trackTarget.y, 0.0, 1e-9);
    // Any finite quaternion but zero, however large or small its components,
    // gives the attitude of its normalised form.
    f.Type("TRACK QUAT 0.7071068 0.7071068 0 0");
    const VECTOR3 unit = f.p->autopilot.trackTarget;
    // A quarter turn is about 1.57 rad. Without this check, a command that did nothing would leave
    // all angles at 0 and the comparisons below would pass on equal zeros.
    EXPECT_GT(std::fabs(unit.x) + std::fabs(unit.y) + std::fabs(unit.z), 1.0) << "a quarter turn from the first";
    // The sizes are chosen to break a plain normalisation: 1e200 squared is beyond the range of a
    // double, and 1e-30 squared becomes 0 in single precision. 3e7 is above the 1e6 limit that
    // holds for Euler angles but not for quaternion components.
    for (const char* text : {"TRACK QUAT 1e200 1e200 0 0", "TRACK QUAT 3e7 3e7 0 0", "TRACK QUAT 1e-30 1e-30 0 0"}) {
        // Back to the identity before each text, so that a quaternion refused or ignored would
        // leave angles of 0 and fail, not pass on the result of the one before.
        f.Type("TRACK QUAT 1 0 0 0");
        f.Type(text);
        EXPECT_NEAR(f.p->autopilot.trackTarget.x, unit.x, 1e-6) << text;
        EXPECT_NEAR(f.p->autopilot.trackTarget.y, unit.y, 1e-6) << text;
        EXPECT_NEAR(f.p->autopilot.trackTarget.z, unit.z, 1e-6) << text;
    }
    f.Type("TRACK SUN ON");
    EXPECT_TRUE(f.p->autopilot.trackSun);
    EXPECT_FALSE(f.p->autopilot.trackPoint);
    f.Type("TRACK SUN OFF");
    EXPECT_FALSE(f.p->autopilot.trackSun);
}

TEST(CommandEffects, RcsStringCommands) {
    Fixture f;
    host::VesselSpawn t;
    t.name = "Tank-1";
    t.className = "Brantovelmisar";
    host::CircularOrbit(kEarthGM, kEarthRadius, 400000.0, t.rpos, t.rvel);
    f.world.Dock(f.h, 0, f.world.CreateVessel(t), 1);
    f.world.Frame();  // the stack and its strings are built in the first step
    ASSERT_FALSE(f.p->rcs.rcsStringTable.empty());
    // Manual: a new level is kept but nothing is solved again.
    f.Type("RECOMPUTE RCS MANUAL");
    // Emptied by hand, so that any solving shows itself by filling the table again.
    f.p->rcs.rcsStringTable.clear();
    f.Type("AUTO RCS LEVEL 500");
    EXPECT_EQ(f.p->rcs.rcsLevel, 500.0);
    EXPECT_TRUE(f.p->rcs.rcsStringTable.empty());
    f.Type("RECOMPUTE RCS AUTO");
    f.Type("AUTO RCS LEVEL 0");
    // No frame runs between the command and these checks, so in automatic mode the strings are
    // solved within the command itself. Level 0 stands for the default of 1000.
    EXPECT_EQ(f.p->rcs.rcsLevel, 1000.0);
    EXPECT_FALSE(f.p->rcs.rcsStringTable.empty()) << "solved again at the new level";
    // A string in its text form replaces that role's string.
    f.Type("AUTO RCS SET FW:Pelmarin-1:16:0.500");
    // The text reads role, vessel, thruster index and level. FW is stored under key 4, and a size
    // of 1 shows that the solved string was replaced, not added to.
    ASSERT_EQ(f.p->rcs.rcsStringTable.count(4), 1u);
    ASSERT_EQ(f.p->rcs.rcsStringTable[4].size(), 1u);
    EXPECT_EQ(f.p->rcs.rcsStringTable[4][0].thrusterIndex, 16);
    EXPECT_EQ(f.p->rcs.rcsStringTable[4][0].level, 0.5);
}

TEST(GenericMessages, FixedAnswersAndCommandText) {
    Fixture f;
    struct Row {
        int msg, prm, result;
    };
    // Parameters outside a query's range answer -1, as do the neighbouring message numbers 11605
    // and 0. 11602 is the exception, answering 0 for 77 as well.
    const Row rows[] = {{11597, 0, 2}, {11597, 1, 5}, {11597, 2, -1}, {11598, 0, 2}, {11598, 1, 8},
                        {11598, -1, -1}, {11599, 1, 6}, {11599, 0, -1}, {11600, 0, -1}, {11601, 1, -1},
                        {11602, 0, 0}, {11602, 77, 0}, {11603, 0, 3}, {11603, 1, -1}, {0, 0, -1},
                        {11605, 0, -1}};
    for (const Row& r : rows) {
        EXPECT_EQ(f.world.SendGeneric(f.h, r.msg, r.prm, nullptr), r.result) << r.msg << " " << r.prm;
    }
    const char text[] = "PDOT 0.3";
    // The array is really const, so a handler that changed the text in place, for instance to fold
    // its case, would be undefined behaviour. It has to work on a copy.
    EXPECT_EQ(f.world.SendGeneric(f.h, 11604, 0, const_cast<char*>(text)), 1);
    EXPECT_EQ(f.p->autopilot.commandedRates.x, 0.3);
    EXPECT_STREQ(text, "PDOT 0.3") << "the sender's text is left as it was";
    // A message without text is still answered with 1, so the null pointer must be dealt with
    // before anything is copied from it.
    EXPECT_EQ(f.world.SendGeneric(f.h, 11604, 5, nullptr), 1);
}

// Pitch rate commanded after each frame while a file's commands run: "PDOT k"
// makes each one visible.
std::vector<double> RatesPerFrame(Fixture& f, int frames) {
    std::vector<double> out;
    for (int i = 0; i < frames; ++i) {
        f.world.Frame();
        // Read after the frame, so element i holds the rate left by the frame that starts at i
        // steps.
        out.push_back(f.p->autopilot.commandedRates.x);
    }
    return out;
}

TEST(CommandsFile, OneCommandPerStepInTimeOrderAndFilesThatLoadFiles) {
    Fixture f;
    const double t0 = f.world.MJD();
    // One step in days, about 1.16e-6. Due times are set half a step between frames, so rounding
    // in the printed MJD cannot move a command into a neighbouring frame.
    const double step = 0.1 / 86400.0;
    char line[128];
    // Due at the 5th frame's start: two commands at once (one per step), and
    // a "LOAD COMMANDS" that brings a further file in.
    std::snprintf(line, sizeof line, "%.12f PDOT 7\n%.12f PDOT 8\n", t0 + 10.5 * step, t0 + 3.5 * step);
    // Written before the first file, whose text has to contain this path.
    const std::string secondPath = WriteFile("second.txt", line);
    std::string first = "; pitch programme\n";
    // The times run backwards through the file, so running the lines in file order would give 3,
    // 2, 1. The comment line at the top must not be queued: three PDOTs and the load make the 4
    // commands expected below.
    std::snprintf(line, sizeof line, "%.12f PDOT 3\n%.12f PDOT 2\n%.12f PDOT 1\n", t0 + 2.5 * step,
                  t0 + 1.5 * step, t0 + 0.5 * step);
    first += line;
    std::snprintf(line, sizeof line, "%.12f LOAD COMMANDS ", t0 + 0.5 * step);
    // The path is joined outside the fixed buffer, as its length is not known. The "\r" must be
    // dropped from the line end, or it would become part of the file name and the load would fail.
    first += line + secondPath + "\r\n";
    const std::string firstPath = WriteFile("first.txt", first);

    f.Type("LOAD COMMANDS " + firstPath);
    ASSERT_EQ(f.p->timedCommands.size(), 4u);
    const std::vector<double> rates = RatesPerFrame(f, 13);
    // Frames start at 0, 1, 2, ... steps; one command runs per frame, so
    // PDOT 1 and the load (both due at 0.5) take frames 1 and 2, and every
    // command of both files runs once, in time order.
    EXPECT_EQ(rates[0], 0.0) << "nothing due at the first step";
    // Repeats are folded so that only changes of rate remain. Frames 1 and 2 take PDOT 1 and the
    // load, frame 3 PDOT 2, frame 4 PDOT 3, frame 5 PDOT 8 and frame 11 PDOT 7, which gives 0, 1,
    // 2, 3, 8, 7.
    std::vector<double> seen;
    for (double r : rates)
        if (seen.empty() || seen.back() != r) seen.push_back(r);
    EXPECT_EQ(seen, (std::vector<double>{0, 1, 2, 3, 8, 7})) << ::testing::PrintToString(rates);
    EXPECT_TRUE(f.p->timedCommands.empty());
    EXPECT_EQ(rates[12], 7.0);
    EXPECT_EQ(f.LogCount("failed to open commands file"), 0);
}

TEST(CommandsFile, TimesAreReadInDoublePrecision) {
    // One-second steps from MJD 55000: 55000.0010 is 86.4 s in, where single
    // precision would give 55000.0, the first step.
    Fixture f(Config(55000.0, 1.0));
    // Near 55000 single-precision values lie 1/256 day apart, about 337 s, so an offset of 0.0010
    // day would be lost altogether.
    const std::string path = WriteFile("late.txt", "55000.0010 PDOT 1\n");
    f.Type("LOAD COMMANDS " + path);
    double ranAt = -1.0;
    for (int i = 0; i < 120 && ranAt < 0; ++i) {
        // Taken before the frame, because the frame moves the clock on. If the command does not
        // run within the 120 frames, ranAt stays at -1 and the check fails.
        const double start = f.world.SimTime();
        f.world.Frame();
        if (f.p->autopilot.commandedRates.x == 1.0) ranAt = start;
    }
    EXPECT_NEAR(ranAt, 87.0, 1e-6) << "the first step starting at or after 86.4 s";
}

TEST(CommandsFile, MissingFileAndLongLinesAreLogged) {
    Fixture f;
    f.Type("LOAD COMMANDS /nonexistent/dir/plan.txt");
    f.Type("LOAD COMMANDS");
    // A device never ends: refused rather than read for ever.
    f.Type("LOAD COMMANDS /dev/zero");
    // The fixed line exactly, then the file and the reason on the next line.
    const std::vector<std::string>& log = f.world.Log();
    // Collects the line that follows each fixed failure line. The fixed line is compared whole, so
    // extra text in it would leave the list short. A LOAD COMMANDS without a path appears with an
    // empty file name.
    std::vector<std::string> after;
    for (std::size_t i = 0; i + 1 < log.size(); ++i) {
        if (log[i] == "failed to open commands file") after.push_back(log[i + 1]);
    }
    EXPECT_EQ(after, (std::vector<std::string>{"commands file /nonexistent/dir/plan.txt: No such file or directory",
                                               "commands file : No such file or directory",
                                               "commands file /dev/zero: not a regular file"}));
    EXPECT_TRUE(f.p->timedCommands.empty());

    // The middle line is 2002 characters long. Its remainder has to be skipped too, or it would be
    // taken for further lines and the third would not be reported or read in its place. MJD 1 is
    // long past, but no frame runs, so both good commands are still queued.
    const std::string path = WriteFile("long.txt", "1 PDOT 5\n1 " + std::string(2000, 'z') + "\n1 YDOT 5\n");
    f.Type("LOAD COMMANDS " + path);
    EXPECT_EQ(f.p->timedCommands.size(), 2u);
    EXPECT_EQ(f.LogCount("commands file " + path + " line 2: longer than 1022 characters, skipped"), 1);
}

}  // namespace

namespace {

// Every command line writes one log line naming its source and what it was
// taken as; a line that matches nothing says so. Matching is unchanged: only
// the words' offsets are compared.
TEST(CommandLog, EachLineSaysWhatItWasTakenAs) {
    struct Row {
        const char* line;
        const char* taken;  // the end of its log line
    };
    // In "AUTOXRCS LEVEL 250" the character between the words is not compared, so the line still
    // counts as AUTO RCS. The threshold has a floor, 5 becoming 7, but 200000 passes unchanged;
    // 1e999 overflows to infinity and is refused like inf.
    const Row rows[] = {
        {"PDOT 0.1", "commanded pitch rate 0.1 deg/s (autopilot off)"},
        {"AUTOXRCS LEVEL 250", "RCS level 250"},
        {"TVC PITCH PROP 100", "TVC Pitch Kp 100, controller reset"},
        {"RCS ROLL DERIV 2", "RCS Roll Kd 2, controller reset"},
        {"ATT DB YAW 0.1", "yaw attitude deadband 0.1 deg"},
        {"TRACK EULER 10 20 30", "tracking the point (10, 20, 30) deg"},
        {"TRACK SUN ON", "Sun tracking on"},
        {"SHUTDOWN NOW", "nothing to shut down, engines off"},
        {"DISCHARGE THRESHOLD 5", "discharge threshold 7 W"},
        {"DISCHARGE THRESHOLD 200000", "discharge threshold 200000 W"},
        {"DISCHARGE THRESHOLD inf", "refused: the discharge threshold must be a finite number of W"},
        {"DISCHARGE THRESHOLD 1e999", "refused: the discharge threshold must be a finite number of W"},
        {"BURN FOR DV 0", "0 m/s: no automatic cut-off; the burn runs until fuel low, Ctrl-K or SHUTDOWN NOW"},
        {"BEACONS OFTEN", "beacons off"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        Fixture f;
        // Manual mode keeps the RCS level row from solving the strings again. The log size is read
        // after this command, so its own line is not counted.
        f.Type("RECOMPUTE RCS MANUAL");
        const std::size_t before = f.world.Log().size();
        EXPECT_TRUE(f.Type(row.line));
        ASSERT_EQ(f.world.Log().size(), before + 1) << "one line";
        EXPECT_EQ(f.world.Log().back(), std::string("Pelmarin-1: command (box): ") + row.line + ": " + row.taken);
    }
    // Unknown lines, from each source; a text holding conversions stays text.
    Fixture f;
    // The conversions must come back exactly as typed, which holds only if the text is passed as
    // an argument and not as the format. An empty line is logged too, with empty quotes.
    for (const char* line : {"TRACK EULR 0 90 0", "AUTO XYZ ENABLE", "%s%n%d", ""}) {
        const std::size_t before = f.world.Log().size();
        f.Type(line);
        ASSERT_EQ(f.world.Log().size(), before + 1);
        EXPECT_EQ(f.world.Log().back(), std::string("Pelmarin-1: command (box): unknown command '") + line + "'");
    }
    std::string sent = "HELLO";
    EXPECT_EQ(f.world.SendGeneric(f.h, 11604, 0, sent.data()), 1);
    EXPECT_EQ(f.world.Log().back(), "Pelmarin-1: command (message): unknown command 'HELLO'");
    const std::string path = WriteFile("unknown.txt", "51982.0 BEACONS OF\n");
    f.Type("LOAD COMMANDS " + path);
    EXPECT_EQ(f.world.Log().back(), "Pelmarin-1: command (box): LOAD COMMANDS " + path + ": 1 commands queued from " + path);
    // The line's time is the world's start time and no frame has run yet, so this first frame
    // carries it out. Its log line names the file as the source and leaves out the time.
    f.world.Frame();
    EXPECT_EQ(f.world.Log().back(), "Pelmarin-1: command (file): BEACONS OF: beacons off");
}

// A commands file that loads itself cannot grow the queue without end: the
// queue stops at 10000 commands, and a file loaded through 64 others is not
// read, each with the command's own line naming the file.
TEST(CommandsFile, SelfLoadingFilesAreBounded) {
    {
        // One line that loads its own file: a chain 64 files deep.
        Fixture f;
        // Created empty to obtain the path, then written again with a line that names that same
        // path.
        const std::string path = WriteFile("self.txt", "");
        std::ofstream(path, std::ios::binary) << "51982.0 LOAD COMMANDS " << path << "\n";
        f.Type("LOAD COMMANDS " + path);
        f.world.RunFrames(80);
        // The typed load reads the file as number 1, and each frame then runs the one queued line,
        // which queues the next. 63 further loads reach 64 files, and the 64th command from the
        // file is refused, so 80 frames are more than enough.
        EXPECT_EQ(f.LogCount("Pelmarin-1: command (file): LOAD COMMANDS " + path + ": 1 commands queued from " + path), 63);
        EXPECT_EQ(f.LogCount("Pelmarin-1: command (file): LOAD COMMANDS " + path +
                             ": refused: LOAD COMMANDS nested deeper than 64 files, " + path + " not read"),
                  1);
        EXPECT_TRUE(f.p->timedCommands.empty()) << "the chain ends";
    }
    {
        // 500 lines that each load the file again, as a runaway script would.
        Fixture f;
        const std::string path = WriteFile("bomb.txt", "");
        {
            // The inner block closes the stream, so all 500 lines are on disk before the file is
            // loaded.
            std::ofstream out(path, std::ios::binary);
            for (int i = 0; i < 500; ++i) out << "51982.0 LOAD COMMANDS " << path << "\n";
        }
        f.Type("LOAD COMMANDS " + path);
        std::size_t largest = 0;
        for (int i = 0; i < 600; ++i) {
            f.world.Frame();
            largest = std::max(largest, f.p->timedCommands.size());
        }
        // Each frame runs one command and queues 500, a gain of 499: from 500 the queue stands at
        // 9981 after 19 frames, and the next load meets the limit.
        EXPECT_EQ(largest, 10000u);
        // The queue does not run empty, so 600 frames run 600 commands. Each gives one line, even
        // when the load is refused or part of its file is dropped.
        EXPECT_EQ(f.LogCount("Pelmarin-1: command (file): "), 600) << "one line for each command run";
        EXPECT_GE(f.LogCount("dropped: the queue is full at 10000 commands"), 1);
        EXPECT_GE(f.p->timedCommands.capacity(), 10000u);
        // Twice the limit leaves room for a vector that doubles its storage as it grows.
        EXPECT_LE(f.p->timedCommands.capacity(), 20000u) << "the queue's memory stays bounded";
    }
}

}  // namespace
