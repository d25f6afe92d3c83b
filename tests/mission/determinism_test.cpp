// The same scenario and script flown twice, in two processes, give the same
// bytes: telemetry, saved state, a mid-flight save and the log. The flight
// uses what a mission uses: a docked stack, Sun tracking by the autopilot,
// a burn request through the command box with its ullage burn and reactor
// start-up, the propellant drawn across the stack, power and thermal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "hostsim_run.h"

using apptest::ReadFile;

namespace {

class Determinism : public apptest::HostsimTest {};

TEST_F(Determinism, SameScenarioAndScriptGiveIdenticalFiles) {
    std::string scn = ReadFile(TEST_SOURCE_DIR "/scenarios/pelmarin-two-tanks.scn");
    ASSERT_FALSE(scn.empty());
    Write("flight.scn", scn);
    Write("flight.mis",
          "0 focus Pelmarin-1\n"
          "5 generic Pelmarin-1 11604 0 TRACK SUN ON\n"
          "60 key ALT+C\n"
          "+0 type BURN FOR DV 30\n"
          "+0 accel 10\n"
          "200 save mid.scn\n"
          "400 hud\n");
    for (const char* run : {"a", "b"}) {
        std::string r = run;
        auto res = Hostsim("run flight.scn --script flight.mis --modules '" + apptest::ProbeModules() +
                           "' --telemetry " + r + ".csv --every 1 --telemetry-state 'THRUST,XE135,BATTERY CHARGE,MISSION TIME'"
                           " --save " + r + "-end.scn --log " + r +
                           ".log --quiet");
        ASSERT_EQ(res.status, 0) << res.err;
        std::rename(Path("mid.scn").c_str(), Path(r + "-mid.scn").c_str());
    }
    for (const char* f : {".csv", "-end.scn", "-mid.scn", ".log"}) {
        std::string a = ReadFile(Path(std::string("a") + f)), b = ReadFile(Path(std::string("b") + f));
        EXPECT_FALSE(a.empty()) << f;
        EXPECT_TRUE(a == b) << f << " differs between the two runs";
    }
    // The flight did what it is meant to exercise: the burn gave the stack
    // most of its 30 m/s and drew propellant from Tank-1, so the comparison
    // covers more than a coast.
    auto rows = apptest::ReadCsv(Path("a.csv"));
    ASSERT_GT(rows.size(), 100u);
    const auto& head = rows.front();
    auto col = [&](const char* name) {
        return static_cast<std::size_t>(std::find(head.begin(), head.end(), name) - head.begin());
    };
    std::size_t vessel = col("vessel"), dv = col("nongrav_dv_mps"), prop0 = col("prop0_kg");
    ASSERT_LT(dv, head.size());
    double lastDv = -1, tankProp = -1;
    for (const auto& r : rows) {
        if (r.size() != head.size()) continue;
        if (r[vessel] == "Pelmarin-1") lastDv = std::stod(r[dv]);
        if (r[vessel] == "Tank-1") tankProp = std::stod(r[prop0]);
    }
    EXPECT_GT(lastDv, 25.0);
    EXPECT_LT(tankProp, 69900.0 - 100.0);
}

}  // namespace
