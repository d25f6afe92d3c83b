// The HUD pages row by row for representative states: each expected text is
// written out from the page's table by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "crew/hud_pages.h"

namespace {

// Each test fills a view struct by hand, passes it with an empty HudPageText to one of the page
// functions, and compares the resulting rows with literal text and colour. Builders such as
// Quiet() and Dap() supply a baseline view, and QuietRows() and kDapRows hold the rows expected
// from it, so a change to a baseline value must be matched in its rows. ExpectExactly also demands
// that unlisted rows are empty, while ExpectRows leaves them unchecked. Colours keep red in the
// lowest byte, which is why yellow is 0x00FFFF.
constexpr DWORD kGrey = 0xE0E0E0, kYellow = 0x00FFFF, kRed = 0x0000FF, kGreen = 0x00FF00;

// One expected HUD row. The order of the fields matters because the tables below fill them by
// position.
struct Row {
    int row;
    DWORD colour;
    std::string text;
};

// Lists the shown rows with their numbers, so that a failed check prints the whole page and a row
// that moved up or down is easy to spot.
std::string Shown(const crew::HudPageText& page) {
    std::string s;
    for (int r = 0; r < crew::kHudRowCount; ++r)
        if (page.Shown(r)) s += std::to_string(r) + ": " + page.Row(r).text + "\n";
    return s;
}

// The page holds exactly these rows (any others must be empty).
void ExpectExactly(const crew::HudPageText& page, const std::vector<Row>& rows, const std::string& what) {
    // Marks the row numbers that were listed. The order of the list is therefore free, but each
    // number must lie in 0 to kHudRowCount - 1, because the index is not checked.
    std::vector<bool> expected(crew::kHudRowCount, false);
    for (const Row& r : rows) {
        expected[r.row] = true;
        // A missing row ends this helper at once, since ASSERT returns from the enclosing
        // function. The calling test goes on, but the remaining rows and the emptiness check are
        // skipped.
        ASSERT_TRUE(page.Shown(r.row)) << what << ": row " << r.row << " missing\n" << Shown(page);
        const crew::HudRow& got = page.Row(r.row);
        // Building the string from text and length tests both: a stored length that is too short
        // or too long shows up as a difference in the text.
        EXPECT_EQ(std::string(got.text, got.length), r.text) << what << ": row " << r.row;
        EXPECT_EQ(got.colour, r.colour) << what << ": row " << r.row;
    }
    // Second pass, which catches rows the page wrote although the table does not list them.
    for (int r = 0; r < crew::kHudRowCount; ++r)
        if (!expected[r]) {
            EXPECT_FALSE(page.Shown(r)) << what << ": row " << r << " should be empty\n" << Shown(page);
        }
}

// The rows named, leaving the others unchecked.
void ExpectRows(const crew::HudPageText& page, const std::vector<Row>& rows, const std::string& what) {
    // Suits tables that list just the rows a case changes. A row that must be absent needs its own
    // EXPECT_FALSE at the call.
    for (const Row& r : rows) {
        ASSERT_TRUE(page.Shown(r.row)) << what << ": row " << r.row << " missing\n" << Shown(page);
        EXPECT_EQ(std::string(page.Row(r.row).text, page.Row(r.row).length), r.text) << what << ": row " << r.row;
        EXPECT_EQ(page.Row(r.row).colour, r.colour) << what << ": row " << r.row;
    }
}

const std::string kEngineHeader =
    "ENGINE CONTROL [Ctrl-Y]-switch to DAP CONFIG [Ctrl-K]-shutdown [Alt-M]-required dV";

// A vessel at rest in free flight: engines off, no autopilot, no tracking.
crew::EngineControlView Quiet() {
    // The fields not set here keep the view's defaults, and QuietRows() depends on those as well,
    // for example for the zero torque and the 0.0W array power.
    crew::EngineControlView v;
    // 18000 s, which row 6 splits into "5 h 0 min 0 s".
    v.engineLifetime = 5 * 3600.0;
    v.batteryCharge = 3200.0;
    // Row 16 with the attitude errors needs a star. Without one the page leaves it out, as the
    // tracking cases further down show.
    v.starExists = true;
    return v;
}

// The rows that go with Quiet(). One xenon level feeds the three engine rows, so they share text
// and colour. Rows 1, 2, 7, 8, 9, 13 and 17 are missing from the list, and ExpectExactly then
// requires them to be empty.
std::vector<Row> QuietRows(const std::string& xenon, DWORD xenonColour) {
    // \xB0 is the degree sign as a single byte. A hex escape takes in every hex digit that
    // follows, so the character after it must not be one; here it is a blank.
    return {
        {0, kYellow, kEngineHeader},
        {3, xenonColour, "[ALICE] Xe-135 " + xenon},
        {4, xenonColour, "[BETTY] Xe-135 " + xenon},
        {5, xenonColour, "[CLARA] Xe-135 " + xenon},
        {6, kRed, "Remaining engine lifetime: 5 h 0 min 0 s"},
        {10, kYellow, "Solar array: 1O2O 0.0W Battery: 3200.0 Wh Beta: 0\xB0 Eclipse: ~0 min"},
        {11, kYellow, "Shear at dock: [TBI] Vibration spectrum: [TBI]"},
        {12, kYellow, "FWD gamma: [TBI] beta: [TBI] neutron flux: [TBI]"},
        {14, kGreen, "Torque X: +0.000000000 Y: +0.000000000 Z: +0.000000000"},
        {15, kGreen, "[Alt-L] - ATT FREE; DAP is off ..."},
        {16, kYellow, "Sunward attitude errors P:+0.00 Y:+0.00 [Alt-S]-Sun track [Alt-P]-track point"},
    };
}

// Runs five xenon levels in two engine states, ten pages in total. Both sides of the colour limit
// are covered: 0.05 is still green and 0.5 is red.
TEST(EngineControlPage, XenonRowsAtRestAndNoTimedCommands) {
    struct Case {
        double xenon;
        std::string shown;
        DWORD colour;
    };
    // Truncated percent; green while a burn may begin (at or below 0.05).
    const Case cases[] = {{0.0, "0", kGreen}, {0.049, "4", kGreen}, {0.05, "5", kGreen}, {0.5, "50", kRed},
                          {1.0, "100", kRed}};
    for (EngineState s : {OFF, ULLAGE_BURN}) {
        for (const Case& c : cases) {
            // A new view and a new page for each combination, so no row can be left over from the
            // one before.
            crew::EngineControlView v = Quiet();
            v.engineState = s;
            v.xenonLevel = c.xenon;
            crew::HudPageText page;
            crew::EngineControlPage(v, page);
            std::vector<Row> rows = QuietRows(c.shown, c.colour);
            // The ullage burn keeps the xenon rows and adds its label in row 1. Appending it at
            // the end is fine because rows are matched by number.
            if (s == ULLAGE_BURN) rows.push_back({1, kYellow, "Ullage burn"});
            // Row 17 stays empty with no timed commands.
            ExpectExactly(page, rows, "xenon " + std::to_string(c.xenon) + " state " + std::to_string(s));
        }
    }
}

// With the engines in NOMINAL the xenon rows give way to thrust, flow, period and gimbal columns.
// The inputs are chosen so that rounding and truncation give different text.
TEST(EngineControlPage, RunningEngines) {
    crew::EngineControlView v = Quiet();
    v.engineState = NOMINAL;
    // Thrust is truncated: 111000.7 shows as 111000, where rounding would give 111001.
    v.reactorThrust = 111000.7;
    // An infinite period is a valid input and must print as "inf" within its column.
    v.reactorPeriod = std::numeric_limits<double>::infinity();
    // The page divides the total flow by three: 124.341 / 3 = 41.447, shown as 41.4 in each
    // engine's row.
    v.mainTankFlow = 124.341;  // three engines
    // Gimbal angles are rounded to one decimal and keep their sign, so 0.54 becomes +0.5 and the
    // yaw of -1.26 becomes -1.3.
    v.tvcPitch[0] = 0.54;
    v.tvcYaw[0] = -1.26;
    v.tvcSelected[0] = true;
    // Engine 1 is skipped on purpose: its row must show +0.0, +0.0 and an unselected 0, which
    // proves that the rows do not share one engine's angles.
    v.tvcPitch[2] = -5.0;
    v.tvcYaw[2] = 5.0;
    v.tvcSelected[2] = true;
    // 3600 + 120 + 3.9 s. The seconds are truncated, so the row ends in "3 s".
    v.engineLifetime = 3723.9;  // 1 h 2 min 3.9 s
    v.burnDeltaV = 123.456;
    v.finalDeltaV = 456.789;
    // Each component is rounded to two decimals: -7000.126 gives -7000.13 and 1234.567 gives
    // 1234.57.
    v.globalVelocity = {-7000.126, 0.5, 1234.567};
    // Brings up row 9, which the quiet page does not have.
    v.commandedDeltaV = 1000.0;
    v.plannedBurnTime = 672.84;
    crew::HudPageText page;
    crew::EngineControlPage(v, page);
    // Besides the listed rows this checks that NOMINAL puts no state label in row 1 and that rows
    // 13 and 17 stay empty.
    ExpectExactly(
        page,
        {
            {0, kYellow, kEngineHeader},
            {2, kYellow, "Reactor  Thrust:  LH2 flow:   Period: TPA1 TPA2 Pitch   Yaw   TVC"},
            {3, kYellow, "[ALICE] 111000 N   41.4 kg/s   inf s    ok   ok   +0.5   -1.3    1"},
            {4, kYellow, "[BETTY] 111000 N   41.4 kg/s   inf s    ok   ok   +0.0   +0.0    0"},
            {5, kYellow, "[CLARA] 111000 N   41.4 kg/s   inf s    ok   ok   -5.0   +5.0    1"},
            {6, kRed, "Remaining engine lifetime: 1 h 2 min 3 s"},
            {7, kYellow, "dV since burn start:     123.46 final dV if shutdown now:     456.79"},
            {8, kGreen, "VX:   -7000.13 VY:       0.50 VZ:    1234.57"},
            {9, kYellow, "Commanded dV:    1000.00 m/s Ullage burn: 20.0 s Burn time: 672.8 s"},
            {10, kYellow, "Solar array: 1O2O 0.0W Battery: 3200.0 Wh Beta: 0\xB0 Eclipse: ~0 min"},
            {11, kYellow, "Shear at dock: [TBI] Vibration spectrum: [TBI]"},
            {12, kYellow, "FWD gamma: [TBI] beta: [TBI] neutron flux: [TBI]"},
            {14, kGreen, "Torque X: +0.000000000 Y: +0.000000000 Z: +0.000000000"},
            {15, kGreen, "[Alt-L] - ATT FREE; DAP is off ..."},
            {16, kYellow, "Sunward attitude errors P:+0.00 Y:+0.00 [Alt-S]-Sun track [Alt-P]-track point"},
        },
        "nominal");
}

// Covers the rows that depend on the engine state, on the fuel-low flag and on whether there is
// thrust. Each case lists its characteristic rows, and the loop adds the checks for rows that must
// be gone.
TEST(EngineControlPage, StartupShutdownAndMeltdownRows) {
    struct Case {
        EngineState state;
        bool fuelLow;
        double thrust;
        std::vector<Row> rows;  // besides the rows every state shows
    };
    // The part of an engine row after the name, for 1000 N and a period of 35 s. The thrust is
    // padded on the left, so 1000 has two blanks before it where 111000 has one.
    const std::string engines = "  1000 N   0.0 kg/s    35 s    ok   ok   +0.0   +0.0    0";
    // Row 7 has three forms: "final dV if shutdown now" in startup with thrust, plain "final dV"
    // in shutdown, and no final value at all without thrust. Low fuel changes the text of row 1
    // and turns it red.
    const Case cases[] = {
        {STARTUP, false, 1000.0,
         {{1, kYellow, "Startup initiated"},
          {3, kYellow, "[ALICE]" + engines},
          {7, kYellow, "dV since burn start:      10.00 final dV if shutdown now:      20.00"},
          {8, kGreen, "VX:       0.00 VY:       0.00 VZ:       0.00"}}},
        {SHUTDOWN, false, 1000.0,
         {{1, kYellow, "Shutdown initiated"},
          {7, kYellow, "dV since burn start:      10.00 final dV:      20.00"},
          {8, kGreen, "VX:       0.00 VY:       0.00 VZ:       0.00"}}},
        {SHUTDOWN, true, 1000.0,
         {{1, kRed, "Shutdown initiated (FUEL LOW)"},
          {7, kYellow, "dV since burn start:      10.00 final dV:      20.00"}}},
        // No thrust yet: the short dV row and no velocity row.
        {STARTUP, false, 0.0, {{1, kYellow, "Startup initiated"}, {7, kYellow, "dV since burn start:      10.00"}}},
        {MELTDOWN, false, 0.0,
         {{3, kRed, "[ALICE] MELTDOWN"}, {4, kRed, "[BETTY] MELTDOWN"}, {5, kRed, "[CLARA] MELTDOWN"}}},
    };
    for (const Case& c : cases) {
        crew::EngineControlView v = Quiet();
        v.engineState = c.state;
        v.fuelLowShutdown = c.fuelLow;
        v.reactorThrust = c.thrust;
        // The same period, burn dV and final dV go into every case, so the differences between the
        // pages come from the state, the flag and the thrust alone.
        v.reactorPeriod = 35.0;
        v.burnDeltaV = 10.0;
        v.finalDeltaV = 20.0;
        v.xenonLevel = 0.7;  // never shown while running or melted down
        crew::HudPageText page;
        crew::EngineControlPage(v, page);
        const std::string what = "state " + std::to_string(c.state) + (c.fuelLow ? " fuel low" : "");
        ExpectRows(page, c.rows, what);
        // ExpectRows does not look at unlisted rows, so the absence of xenon text in the engine
        // rows is tested separately.
        for (int r = 3; r <= 5; ++r)
            EXPECT_EQ(std::string(page.Row(r).text).find("Xe-135"), std::string::npos) << what;
        // A meltdown removes the state label, the column titles and both dV and velocity rows,
        // although the view still carries values for them.
        if (c.state == MELTDOWN) {
            for (int r : {1, 2, 7, 8}) EXPECT_FALSE(page.Shown(r)) << what << " row " << r;
        }
        // Applies to the startup case without thrust and to the meltdown.
        if (c.thrust <= 0.0) {
            EXPECT_FALSE(page.Shown(8)) << what;
        }
    }
}

// Sets the fields that Quiet() leaves at rest, first all on one busy page, then the combinations
// of star, Sun tracking and point tracking for row 16.
TEST(EngineControlPage, PowerAutopilotTrackingAndCommandRows) {
    crew::EngineControlView v = Quiet();
    // Each array is its number followed by a letter for its state. DEPLOYING gives "1o" and STOWED
    // gives "2X", while the quiet page has a capital O.
    v.deployState[0] = DEPLOYING;
    v.deployState[1] = STOWED;
    v.solarArrayPower = 1234.56;
    // Rounds up across the digits: 2999.96 becomes 3000.0. The eclipse time below is truncated
    // instead.
    v.batteryCharge = 2999.96;
    v.betaAngleDeg = 12.5;
    v.eclipseSeconds = 2159.9;  // 35.998 min
    // Nine decimals with a sign: 2.4e-9 is rounded to +0.000000002.
    v.torque = {2.4e-9, -0.25, 12.0};
    v.dapActive = true;
    // A channel that is switched off is marked with "~" in place of "*", so row 15 reads YDOT~
    // between PDOT* and RDOT*.
    v.dapChannels[1] = false;
    // The numbers appear unconverted next to a degree sign, 0.01 as +0.010, so the view holds
    // degrees per second.
    v.commandedRates = {0.01, -0.002, 0.0};
    // The view keeps just a pointer to this command, so it must live until the page has been
    // written.
    const commands::TimedCommand next{51982.5, "TRACK SUN ON %s%n"};
    v.nextCommand = &next;
    // The count is a field of its own and is not derived from nextCommand; both are needed for row
    // 17.
    v.commandCount = 2;
    crew::HudPageText page;
    crew::EngineControlPage(v, page);
    ExpectRows(page,
               {
                   {10, kYellow, "Solar array: 1o2X 1234.6W Battery: 3000.0 Wh Beta: 12.5\xB0 Eclipse: ~35 min"},
                   {14, kGreen, "Torque X: +0.000000002 Y: -0.250000000 Z: +12.000000000"},
                   {15, kGreen,
                    "[Alt-L] - rate DAP ON [PDOT* +0.010\xB0/s YDOT~ -0.002\xB0/s RDOT* +0.000\xB0/s] [Ctrl-123]-toggle "
                    "channels"},
                   // The command's text is shown as it stands, never as a format.
                   {17, kGrey, "Commands: 2 Next command at 51982.500000: TRACK SUN ON %s%n"},
               },
               "busy");

    struct Tracking {
        bool star, sun, point;
        std::string row16;  // empty: not shown
    };
    // The tracking mode changes the label, the marker in braces and the wording of the key that
    // ends it. Without a star the row is gone even if a tracking flag is set.
    const Tracking tracking[] = {
        {true, true, false,
         "Sunward attitude errors P:+1.25 Y:-0.50 [Alt-S]-no Sun track {TRACKING SUN} [Alt-P]-track point"},
        {true, false, true,
         "Designated point errors P:+1.25 Y:-0.50 [Alt-S]-Sun track {POINT TRACKING} [Alt-P]-no track point"},
        {true, false, false, "Sunward attitude errors P:+1.25 Y:-0.50 [Alt-S]-Sun track [Alt-P]-track point"},
        {false, true, false, ""},
        {false, false, true, ""},
    };
    for (const Tracking& t : tracking) {
        crew::EngineControlView w = Quiet();
        w.starExists = t.star;
        w.trackSun = t.sun;
        w.trackPoint = t.point;
        // Rounded to two decimals, 1.249 shows as +1.25.
        w.pitchErrorDeg = 1.249;
        w.yawErrorDeg = -0.5;
        crew::HudPageText p;
        crew::EngineControlPage(w, p);
        if (t.row16.empty()) {
            EXPECT_FALSE(p.Shown(16)) << t.star << t.sun << t.point;
        } else {
            ExpectRows(p, {{16, kYellow, t.row16}}, "tracking");
        }
    }
}

// A vessel at rest has no orbital plane: the beta angle and the hold's
// errors are no numbers, shown as a dash rather than "nan".
TEST(EngineControlPage, ValuesThatAreNoNumbersShowADash) {
    crew::EngineControlView v = Quiet();
    v.betaAngleDeg = NAN;
    v.starExists = true;
    // A hold has its own label and its name in the braces, and Alt-P then offers "no hold". The
    // Alt-S text stays as it is without Sun tracking.
    v.orbitalHold = "PROGRADE";
    v.pitchErrorDeg = NAN;
    // Printing a negative NaN can produce "-nan", so this checks that the sign does not change the
    // dash.
    v.yawErrorDeg = -NAN;
    crew::HudPageText page;
    crew::EngineControlPage(v, page);
    ExpectRows(page,
               {{10, kYellow, "Solar array: 1O2O 0.0W Battery: 3200.0 Wh Beta: -\xB0 Eclipse: ~0 min"},
                {16, kYellow, "Orbital hold errors P:- Y:- [Alt-S]-Sun track {TRACKING PROGRADE} [Alt-P]-no hold"}},
               "at rest");
}

// The rows that follow from Dap(), complete for a vessel without RCS strings. Tests with strings
// copy this list and append rows from 11 on.
const std::vector<Row> kDapRows = {
    {0, kYellow, "DAP CONFIG [Ctrl-Y]-switch to POWER CONTROL [Alt-C]-command entry"},
    {1, kYellow, "Sample command to change gain: TVC Pitch Prop 100.0"},
    {2, kGreen, "STEADY RATE: 0.200\xB0/s SLOW RATE: 0.050\xB0/s"},
    {3, kYellow, "Controller Prop  Int  Deriv MinOut MaxOut"},
    {4, kYellow, "TVC Pitch +100.0 +0.00 +0.00 -5.000 +5.000"},
    {5, kYellow, "TVC Yaw   +5.0 +0.25 -1.50 -5.000 +5.000"},
    {6, kYellow, "RCS Pitch +5.0 +0.00 +0.00 -1.000 +1.000"},
    {7, kYellow, "RCS Yaw   +5.0 +0.00 +0.00 -1.000 +1.000"},
    {8, kYellow, "RCS Roll  +5.0 +0.00 +0.00 -1.000 +1.000"},
    {9, kGreen, " ATT DB PITCH:0.05   YAW:0.10   ROLL:0.05"},
    {10, kGreen, "RATE DB PITCH:0.0000 YAW:0.0012 ROLL:0.0000"},
};

crew::DapConfigView Dap() {
    crew::DapConfigView v;
    v.steadyRate = 0.2;
    v.slowRate = 0.05;
    // Integral 0.25 and derivative -1.5 on TVC Yaw: the columns are Prop, Int, Deriv.
    v.controllers[0] = {"TVC Pitch", 100.0, 0.0, 0.0, -5.0, 5.0};
    // The only controller with a different number in each gain column, so swapped columns would
    // show up in row 5.
    v.controllers[1] = {"TVC Yaw", 5.0, 0.25, -1.5, -5.0, 5.0};
    v.controllers[2] = {"RCS Pitch", 5.0, 0.0, 0.0, -1.0, 1.0};
    v.controllers[3] = {"RCS Yaw", 5.0, 0.0, 0.0, -1.0, 1.0};
    v.controllers[4] = {"RCS Roll", 5.0, 0.0, 0.0, -1.0, 1.0};
    // Tells the page how many of the controller entries are filled; they take rows 4 to 8.
    v.controllerCount = 5;
    v.attDeadband[0] = 0.05;
    v.attDeadband[1] = 0.1;
    v.attDeadband[2] = 0.05;
    // Smaller than the last of the four decimals, so it shows as 0.0000. The yaw value 0.00123
    // shows as 0.0012.
    v.rateDeadband[0] = 1e-7;
    v.rateDeadband[1] = 0.00123;
    v.rateDeadband[2] = 1e-7;
    // Has no place in kDapRows; it appears in row 11, which is written once there are RCS strings.
    v.rcsLevel = 1000.0;
    return v;
}

TEST(DapConfigPage, WithoutRcsStringsEndsAtRowTen) {
    const stack::RcsStringTable none;
    // A null table and an empty one must give the same page. The cast gives both list elements one
    // type, which the loop over a braced list needs.
    for (const stack::RcsStringTable* table : {static_cast<const stack::RcsStringTable*>(nullptr), &none}) {
        crew::DapConfigView v = Dap();
        v.rcsStrings = table;
        crew::HudPageText page;
        crew::DapConfigPage(v, page);
        ExpectExactly(page, kDapRows, table ? "empty table" : "no table");
    }
}

TEST(DapConfigPage, RcsStringsInRoleOrderAsPlainText) {
    stack::RcsStringTable table;
    // Filled in the order 12, 10, 4 so that the page cannot pass by keeping the order of
    // insertion. Each entry adds name, number and level to the row; the -1 is not shown.
    table[12] = {{"Tank-1", 3, -1, 0.5}, {"Pelmarin-1", 0, -1, 1.0}};
    table[10] = {{"A%s%n", 7, -1, 0.25}};  // P+ (role 10) before Y- (12)
    table[4] = {};  // stored empty: its code alone
    struct Case {
        bool enabled, autoRecompute;
        std::string row11;
    };
    // The two flags are independent. The closing hint offers the opposite of the current state:
    // INHIBIT while enabled, ENABLE while disabled.
    const Case cases[] = {
        {true, true, "RCS strings enabled RECOMPUTE RCS AUTO [level: 1000.0] To disable Alt-C AUTO RCS INHIBIT"},
        {true, false, "RCS strings enabled RECOMPUTE RCS MANUAL [level: 1000.0] To disable Alt-C AUTO RCS INHIBIT"},
        {false, true, "RCS strings disabled RECOMPUTE RCS AUTO [level: 1000.0] To enable Alt-C AUTO RCS ENABLE"},
        {false, false, "RCS strings disabled RECOMPUTE RCS MANUAL [level: 1000.0] To enable Alt-C AUTO RCS ENABLE"},
    };
    for (const Case& c : cases) {
        crew::DapConfigView v = Dap();
        v.rcsStrings = &table;
        v.rcsStringsEnabled = c.enabled;
        v.rcsAutoRecompute = c.autoRecompute;
        crew::HudPageText page;
        crew::DapConfigPage(v, page);
        std::vector<Row> rows = kDapRows;
        rows.push_back({11, kYellow, c.row11});
        rows.push_back({12, kYellow,
                        "To set Alt-C AUTO RCS SET [string]; to change level Alt-C AUTO RCS LEVEL [number]"});
        // Strings take consecutive rows from 13 on with no gaps for absent roles: role 4 is in row
        // 13, role 10 in row 14 and role 12 in row 15.
        rows.push_back({13, kYellow, "FW"});
        rows.push_back({14, kYellow, "P+:A%s%n:7:0.250"});
        rows.push_back({15, kYellow, "Y-:Tank-1:3:0.500:Pelmarin-1:0:1.000"});
        ExpectExactly(page, rows, c.row11);
    }
}

TEST(DapConfigPage, RolesWithoutStringAfterTheStrings) {
    stack::RcsStringTable table;
    // The number is role - 10, so row 13 ends in :0:1.000 and row 18 in :5:1.000, which ties each
    // row to its role.
    for (int role = 10; role <= 15; ++role) table[role] = {{"Pelmarin-1", role - 10, -1, 1.0}};
    crew::DapConfigView v = Dap();
    v.rcsStrings = &table;
    // Index i stands for role 4 + i, from FW to RT.
    for (int i = 0; i < 6; ++i) {
        v.rcsRoleMissing[i] = true;
        // The last role has no reason text, so "RT" must appear without parentheses.
        v.rcsRoleStatus[i] = i == 5 ? nullptr : "INFEASIBLE";
    }
    crew::HudPageText page;
    crew::DapConfigPage(v, page);
    // Six strings fill rows 13 to 18, which puts the red list of missing roles in row 19.
    ExpectRows(page,
               {{13, kYellow, "P+:Pelmarin-1:0:1.000"},
                {18, kYellow, "B+:Pelmarin-1:5:1.000"},
                {19, kRed,
                 "No RCS string for: FW (INFEASIBLE) BK (INFEASIBLE) UP (INFEASIBLE) DN (INFEASIBLE) LF (INFEASIBLE) "
                 "RT"}},
               "translation roles infeasible");
    EXPECT_FALSE(page.Shown(20));
}

TEST(DapConfigPage, EveryRoleFitsAndLongStringsAreCut) {
    stack::RcsStringTable table;
    // Far longer than a row can hold, so each of the twelve rows has to be cut.
    const std::string longName(2000, 'N');
    for (int role = 4; role <= 15; ++role) table[role] = {{longName, role, -1, 1.0}};
    crew::DapConfigView v = Dap();
    v.rcsStrings = &table;
    crew::HudPageText page;
    crew::DapConfigPage(v, page);
    for (int role = 4; role <= 15; ++role) {
        // Role 4 is in row 13 and role 15 in row 24.
        const crew::HudRow& r = page.Row(13 + role - 4);
        ASSERT_TRUE(r.shown) << role;
        EXPECT_LE(r.length, 1023);
        // After the cut the stored length must still equal the distance to the terminating zero,
        // because readers use either of the two.
        EXPECT_EQ(static_cast<int>(std::string(r.text).size()), r.length);
    }
    // The code stands at the start of the row and so survives the cut. First and last role
    // together confirm the order.
    EXPECT_EQ(std::string(page.Row(13).text, 3), "FW:");
    EXPECT_EQ(std::string(page.Row(24).text, 3), "B+:");
    for (int r = 25; r < crew::kHudRowCount; ++r) EXPECT_FALSE(page.Shown(r));
}

TEST(PowerControlPage, Rows) {
    crew::PowerControlView v;
    // A year counts as 365.25 days, leaving 2.9 days, truncated to 2. With 365 days the remainder
    // would be 3.15 and the row would say 3.
    v.missionTime = 365.25 * 86400.0 + 2.9 * 86400.0;
    v.solarArrayPower = 4321.06;
    v.batteryCharge = 3199.96;
    v.batteryState = 2;
    // Whole-number fields are truncated: 2600.9 gives 2600, 273.99 K gives 273 and 7.99 percent
    // gives 7. Fields with decimals are rounded, so 999.96 W becomes 1000.0.
    v.dischargeThreshold = 2600.9;
    v.batteryCycles = 3;
    v.netPower = -12.34;
    v.heatLoad = 999.96;
    v.surfaceTemperature = 273.99;
    v.tankTemperature = 13.84;
    v.cryocoolerOn = true;
    v.cryocoolerPower = 2600.7;
    v.boiloffRate = 1.234;
    v.ullagePercent = 7.99;
    v.cdhOn = true;
    // Each name brings its own leading blank, and the label already ends in one, hence the two
    // blanks before Tank-1.
    v.drawdownNames = {"Tank-1", "Tank-2", "Pelmarin-1"};
    crew::HudPageText page;
    crew::PowerControlPage(v, page);
    ExpectExactly(page,
                  {
                      {0, kYellow, "POWER CONTROL [Ctrl-Y]-switch to ENGINE CONTROL [Alt-C]-command entry"},
                      {1, kYellow, "Mission time: 1 years 2 days"},
                      {2, kYellow, "Solar array output: 4321.1 W"},
                      {3, kYellow, "Battery charge: 3200.0 W*h Status: 2 DISCHARGE THRESHOLD: 2600 W # cycles: 3"},
                      {4, kYellow, "Net power output: -12.3 W"},
                      {6, kGreen, "Total heat load: 1000.0 W"},
                      {7, kGreen, "External surface T: 273 K"},
                      {8, kGreen, "LH2 tank T: 13.8 K"},
                      {9, kGreen, "Cryocooler power: 2600 W"},
                      {10, kGreen, "Boiloff at current power: 1.23 kg/day"},
                      {11, kGreen, "Ullage volume: 7%"},
                      {12, kGreen, "Command & data handling unit: ON"},
                      {13, kGreen, "DRAWDOWN SEQUENCE:  Tank-1 Tank-2 Pelmarin-1"},
                  },
                  "all on");

    // The cooler's power stays at 2600.7 in the view, yet row 9 must say OFF and not show it.
    v.cryocoolerOn = false;
    v.cdhOn = false;
    // Without names the label remains, including its trailing blank.
    v.drawdownNames.clear();
    crew::HudPageText off;
    crew::PowerControlPage(v, off);
    ExpectRows(off,
               {{9, kRed, "Cryocooler OFF"},
                {12, kRed, "Command & data handling unit: OFF"},
                {13, kGreen, "DRAWDOWN SEQUENCE: "}},
               "units off");
}

TEST(PowerControlPage, LongDrawdownNamesAreCutOrLeftOut) {
    const std::string huge(400, 'H');  // its part " HHH..." is cut to 255 characters
    const std::string mid(34, 'M');
    crew::PowerControlView v;
    // Three cut parts and " MMM..." take 800 of the 1023 characters; the next
    // cut part no longer fits and is left out, the short names after it fit.
    v.drawdownNames = {huge.c_str(), huge.c_str(), huge.c_str(), mid.c_str(), huge.c_str(), "T", "%n%s"};
    crew::HudPageText page;
    crew::PowerControlPage(v, page);
    const std::string part = " " + std::string(254, 'H');
    // The label has 19 characters, three cut parts add 765 and the M part 35, which makes 819.
    // Another 255 would give 1074, over the limit, while " T" and " %n%s" end at 826.
    const std::string expected = "DRAWDOWN SEQUENCE: " + part + part + part + " " + mid + " T %n%s";
    EXPECT_EQ(std::string(page.Row(13).text, page.Row(13).length), expected);
}

TEST(FixedPages, LaunchAndCheckout) {
    crew::HudPageText launch;
    crew::LaunchPage(launch);
    ExpectExactly(launch,
                  {
                      {0, kGrey, "Reactors are safed. Vehicle is in LAUNCH MODE."},
                      {1, kGrey,
                       "Self-destruct criteria: static dP/dt = + 0.1kPa/second for 3 steps OR acc>7g for 5 steps"},
                      {2, kGrey, "Safe parking orbit: PeA>=280 km ApA<=420 km"},
                  },
                  "launch");
    crew::HudPageText checkout;
    crew::CheckoutPage(checkout);
    ExpectExactly(checkout, {{0, kGrey, "Reactors are safed. Vehicle is in CHECKOUT MODE."}}, "checkout");

    // The arguments are the current page, launch mode and checkout mode. Launch wins when both are
    // set, and with neither the current page is kept.
    EXPECT_EQ(crew::ForcedPage(DAP_CONFIG, true, false), LAUNCH);
    EXPECT_EQ(crew::ForcedPage(POWER_CONTROL, true, true), LAUNCH);
    EXPECT_EQ(crew::ForcedPage(DAP_CONFIG, false, true), CHECKOUT);
    EXPECT_EQ(crew::ForcedPage(POWER_CONTROL, false, false), POWER_CONTROL);
}

}  // namespace
