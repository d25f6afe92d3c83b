// Commands that would leave the vessel unsafe are refused with one log line
// and change nothing, from each of the three sources (the Alt-C box, a
// commands file, generic message 11604). Judged by the motion: no thrust, no
// slew, no drift.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "attitude_fixture.h"

namespace {

enum class Source { BOX, FILE, MESSAGE };
const char* SourceWord(Source s) { return s == Source::BOX ? "box" : s == Source::FILE ? "file" : "message"; }

std::string TempFile(const std::string& name, const std::string& text) {
    const std::string path = testing::TempDir() + "refusal_" + std::to_string(getpid()) + "_" + name;
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

int Count(const host::World& w, const std::string& fragment) {
    int n = 0;
    for (const std::string& l : w.Log()) n += l.find(fragment) != std::string::npos;
    return n;
}

struct Flight {
    host::World world{att::Config(0.5)};
    OBJHANDLE h = nullptr;
    Pelmarin* p = nullptr;
    Flight() {
        h = world.CreateVessel(att::Orbiting());
        p = att::AsPelmarin(world, h);
        world.SetFocus(h);
    }
    // Sends one command line from the source; a file's line is due at once
    // and runs in the next frame.
    void Send(const std::string& text, Source s) {
        std::string line = text;
        if (s == Source::BOX) {
            Pelmarin::CommandBox(nullptr, line.data(), p);
        } else if (s == Source::MESSAGE) {
            world.SendGeneric(h, 11604, 0, line.data());
        } else {
            std::string load = "LOAD COMMANDS " + TempFile("one.cmd", "51982.0 " + text + "\n");
            Pelmarin::CommandBox(nullptr, load.data(), p);
            world.Frame();
        }
    }
    double RateDeg(int axis) const {
        VECTOR3 w;
        p->GetAngularVel(w);
        return (axis == 0 ? w.x : axis == 1 ? w.y : w.z) / att::kDeg;
    }
};

TEST(UnsafeCommands, RefusedWithOneLineAndNothingMoves) {
    enum Kind { BURN, TARGET, DEADBAND };
    struct Row {
        const char* text;
        const char* reason;
        Kind kind;
    };
    const char* kNoDv = "refused: the commanded dV must be a finite number, 0 m/s or above";
    // Roll is held on its rate, which a band at or below 0.016976 deg never
    // stops at this slow rate (see the flight in the attitude tests).
    const char* kRollBand = "refused: at the slow rate of 0.05 deg/s a roll attitude deadband must be above 0.0169755 deg";
    const Row rows[] = {
        {"BURN FOR DV abc", kNoDv, BURN},
        {"BURN FOR DV -100", kNoDv, BURN},
        {"BURN FOR DV", kNoDv, BURN},
        {"BURN FOR DV 1e999", kNoDv, BURN},
        {"BURN FOR DV inf", kNoDv, BURN},
        {"burn for dv nan", kNoDv, BURN},
        {"TRACK EULER nan 0 0", "refused: a number that is not finite", TARGET},
        {"TRACK EULER 0 0 1e308", "refused: a number larger than 1e6 in magnitude", TARGET},
        {"TRACK EULER 1000001 0 0", "refused: a number larger than 1e6 in magnitude", TARGET},
        {"TRACK QUAT 1 0 inf 0", "refused: a number that is not finite", TARGET},
        {"TRACK QUAT 0 0 0 0", "refused: zero quaternion", TARGET},
        {"ATT DB ROLL 0.01", kRollBand, DEADBAND},
        {"ATT DB ROLL 0.0169", kRollBand, DEADBAND},
    };
    for (const Row& row : rows) {
        for (Source src : {Source::BOX, Source::FILE, Source::MESSAGE}) {
            SCOPED_TRACE(std::string(row.text) + " from " + SourceWord(src));
            Flight f;
            if (row.kind == DEADBAND) {
                // Holding the attitude it has: with a sound deadband nothing
                // fires and nothing turns.
                f.Send("TRACK EULER 0 0 0", Source::BOX);
            }
            const VECTOR3 targetBefore = f.p->autopilot.trackTarget;
            const bool pointBefore = f.p->autopilot.trackPoint;
            f.Send(row.text, src);
            EXPECT_EQ(Count(f.world, std::string("Pelmarin-1: command (") + SourceWord(src) + "): " + row.text + ": " +
                                         row.reason),
                      1);
            EXPECT_EQ(Count(f.world, row.text), 1) << "one line for the command";
            f.world.RunFrames(row.kind == DEADBAND ? 600 : 120);

            // No thrust of any kind: the accelerometer reads nothing.
            EXPECT_EQ(f.world.NonGravDeltaV(f.h), 0.0);
            EXPECT_EQ(f.p->engines.engineState, OFF);
            EXPECT_EQ(f.p->engines.commandedDeltaV, 0.0);
            EXPECT_EQ(f.p->engines.plannedBurnTime, 0.0);
            // No slew toward a new target, no drift.
            for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(f.RateDeg(axis), 0.0) << "axis " << axis;
            EXPECT_EQ(f.p->autopilot.trackPoint, pointBefore);
            EXPECT_EQ(f.p->autopilot.trackTarget.x, targetBefore.x);
            EXPECT_EQ(f.p->autopilot.trackTarget.y, targetBefore.y);
            EXPECT_EQ(f.p->autopilot.trackTarget.z, targetBefore.z);
            for (double db : f.p->autopilot.slew.attDeadband) EXPECT_EQ(db, 0.05);
        }
    }
}

// The Alt-P box refuses the same way, with its own line.
TEST(UnsafeCommands, RightAscensionBoxRefusesANonFiniteAimpoint) {
    for (const char* text : {"nan nan", "1e39 0", "0 -inf"}) {
        SCOPED_TRACE(text);
        Flight f;
        f.world.PressKey(OAPI_KEY_P, false, true);
        ASSERT_TRUE(f.world.InputBoxOpen());
        f.world.AnswerInputBox(text);
        EXPECT_FALSE(f.world.InputBoxOpen()) << "the box closes";
        EXPECT_EQ(Count(f.world, std::string("Pelmarin-1: RA/Dec box: ") + text + ": refused: "), 1);
        f.world.RunFrames(120);
        EXPECT_FALSE(f.p->autopilot.trackPoint);
        EXPECT_FALSE(f.p->autopilot.dapActive);
        for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(f.RateDeg(axis), 0.0);
    }
}

// A roll deadband just above the slow rate's bound, pitch and yaw bands of
// any width, and the largest angle taken, are still commands like any other;
// the bound follows the slow rate, and a slow rate at which the roll band in
// force would never stop the roll is refused the same way.
TEST(UnsafeCommands, TheLimitsThemselvesAreTaken) {
    Flight f;
    f.Send("ATT DB ROLL 0.017", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.attDeadband[2], 0.017);
    EXPECT_EQ(Count(f.world, "Pelmarin-1: command (box): ATT DB ROLL 0.017: roll attitude deadband 0.017 deg"), 1);
    f.Send("ATT DB PITCH 0.005", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.attDeadband[0], 0.005) << "pitch comes to rest inside any band";
    f.Send("SLOW RATE 0.2", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.slowRate, 0.05);
    EXPECT_EQ(Count(f.world, "Pelmarin-1: command (box): SLOW RATE 0.2: refused: at a slow rate of 0.2 deg/s the "
                             "roll attitude deadband of 0.017 deg would never stop the roll; it must be above "
                             "0.0208884 deg"),
              1);
    f.Send("SLOW RATE 0.01", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.slowRate, 0.01);
    f.Send("ATT DB ROLL 0.0144", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.attDeadband[2], 0.0144) << "above 0.014324 deg at 0.01 deg/s";
    f.Send("ATT DB ROLL 0.0143", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.attDeadband[2], 0.0144);
    f.Send("ATT DB YAW 0", Source::BOX);
    EXPECT_EQ(f.p->autopilot.slew.attDeadband[1], 0.05) << "not above 0 still means the default";
    f.Send("TRACK EULER 1000000 0 0", Source::BOX);
    EXPECT_TRUE(f.p->autopilot.trackPoint);
    EXPECT_NEAR(f.p->autopilot.trackTarget.x, 1e6 * att::kDeg, 1e-3);
}

// A cut-off that is not a finite number is refused during a burn: the burn
// still stops at the commanded 100 m/s, as the accelerometer measures it.
TEST(UnsafeCommands, ABadCutOffLeavesTheCommandedOne) {
    Flight f;
    f.Send("BURN FOR DV 100", Source::BOX);
    // The ullage's own push is not the burn's: measured up to the ignition.
    while (f.p->engines.engineState != STARTUP && f.world.SimTime() < 30.0) f.world.Frame();
    const double ullageDv = f.world.NonGravDeltaV(f.h);
    EXPECT_GT(ullageDv, 0.0);
    f.world.RunFrames(60);  // into the start-up
    ASSERT_EQ(f.p->engines.engineState, STARTUP);
    const char* bad[] = {"SHUTDOWN AT DV 1e999", "SHUTDOWN AT DV inf", "SHUTDOWN AT DV -nan"};
    for (const char* text : bad) {
        for (Source src : {Source::BOX, Source::FILE, Source::MESSAGE}) {
            f.Send(text, src);
            EXPECT_EQ(Count(f.world, std::string("Pelmarin-1: command (") + SourceWord(src) + "): " + text +
                                         ": refused: the cut-off dV must be a finite number"),
                      1)
                << text;
        }
    }
    EXPECT_EQ(f.p->engines.commandedDeltaV, 100.0);
    const std::string saved = f.world.SaveScenarioText();
    EXPECT_NE(saved.find("  COMMANDED_DV 100\n"), std::string::npos);
    for (int i = 0; i < 4000 && f.p->engines.engineState != OFF; ++i) f.world.Frame();
    ASSERT_EQ(f.p->engines.engineState, OFF);
    // A burn this short never reaches full thrust and is cut off on a
    // prediction from the start-up, within 1 %; a cut-off never reached would
    // have run the main tank dry (thousands of m/s).
    EXPECT_NEAR(f.world.NonGravDeltaV(f.h) - ullageDv, 100.0, 1.0);
    // Outside a burn the command does nothing, and says so.
    f.Send("SHUTDOWN AT DV 50", Source::BOX);
    EXPECT_EQ(Count(f.world, "SHUTDOWN AT DV 50: refused: the engines are not running"), 1);
    EXPECT_EQ(f.p->engines.commandedDeltaV, 0.0);
}

}  // namespace
