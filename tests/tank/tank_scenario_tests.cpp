// The tank's scenario lines: modes, ANIMATION validation, the core vessel's
// RATE_DAP, and a save/load round trip through the host.
#include <algorithm>
#include <string>
#include <vector>

#include "tank_fixture.h"

namespace tanktest {
namespace {

class TankScenario : public TankFixture {
protected:
    std::vector<std::string> OwnLines(const std::string& name) {
        std::vector<std::string> out;
        for (const std::string& l : SavedBlock(name)) {
            if (l == "LAUNCH_MODE" || l == "CHECKOUT_MODE" || l.rfind("ANIMATION", 0) == 0) out.push_back(l);
        }
        return out;
    }
};

TEST_F(TankScenario, ModeLinesSetOneModeAndClearTheOther) {
    struct Case { std::vector<std::string> lines; std::vector<std::string> saved; };
    const Case cases[] = {
        {{}, {}},
        {{"LAUNCH_MODE"}, {"LAUNCH_MODE"}},
        {{"checkout_mode"}, {"CHECKOUT_MODE"}},
        {{"LAUNCH_MODE", "CHECKOUT_MODE"}, {"CHECKOUT_MODE"}},
        {{"CHECKOUT_MODE", "Launch_Mode"}, {"LAUNCH_MODE"}},
    };
    for (const Case& c : cases) {
        MakeWorld();
        SpawnInOrbit("T1", 300e3, c.lines);
        std::vector<std::string> want = c.saved;
        want.push_back("ANIMATION 0 0 1");
        want.push_back("ANIMATION 1 0 1");
        EXPECT_EQ(OwnLines("T1"), want) << (c.lines.empty() ? "(none)" : c.lines.back());
    }
}

// A key followed by anything but a blank is another key, which the tank does
// not know: the host logs the line and writes it back; nothing else changes.
TEST_F(TankScenario, KeysAreWholeWords) {
    MakeWorld();
    SpawnInOrbit("T1", 300e3, {"ANIMATIONS 1 1 0.5", "LAUNCH_MODES"});
    const std::vector<std::string> block = SavedBlock("T1");
    for (const char* line : {"ANIMATIONS 1 1 0.5", "LAUNCH_MODES"}) {
        EXPECT_EQ(LogCount(std::string("Unknown scenario line in T1: ") + line), 1) << line;
        EXPECT_NE(std::find(block.begin(), block.end(), line), block.end()) << line << " kept";
    }
    EXPECT_EQ(std::find(block.begin(), block.end(), "LAUNCH_MODE"), block.end());
    // The wings as built (deployed): the kept line first, where the host writes it.
    EXPECT_EQ(SavedAnimationLines("T1"),
              (std::vector<std::string>{"ANIMATIONS 1 1 0.5", "ANIMATION 0 0 1", "ANIMATION 1 0 1"}));
}

TEST_F(TankScenario, AnimationLinesAreValidatedAndApplied) {
    MakeWorld();
    SpawnInOrbit("T1", 300e3,
                 {"ANIMATION 0 3 0.5", "animation 1 2 0.75",
                  "ANIMATION 2 1 0",      // no third wing
                  "ANIMATION 0 1 1.5",    // beyond deployed
                  "ANIMATION 1 4 0.5",    // no such state
                  "ANIMATION 1 1",        // incomplete
                  "ANIMATION 4294967296 2 0.5",  // an index beyond 32 bits is no index 0
                  "ANIMATION 1 1 nan"});
    EXPECT_EQ(OwnLines("T1"), (std::vector<std::string>{"ANIMATION 0 3 0.5", "ANIMATION 1 2 0.75"}));
    // Each refused line is told once in the log, whole.
    for (const char* refused : {"ANIMATION 2 1 0", "ANIMATION 0 1 1.5", "ANIMATION 1 4 0.5", "ANIMATION 1 1",
                                "ANIMATION 4294967296 2 0.5", "ANIMATION 1 1 nan"}) {
        const std::string want = std::string("T1: scenario line \"") + refused +
                                 "\" ignored: an index of 0 or 1, a state of 0 to 3 and a position of 0 to 1 expected";
        EXPECT_EQ(std::count(W().Log().begin(), W().Log().end(), want), 1) << want;
    }
    // Rejected lines are the tank's: none is handed to the host to keep.
    for (const std::string& l : SavedBlock("T1")) {
        if (l.rfind("ANIMATION", 0) == 0 || l.rfind("animation", 0) == 0) {
            EXPECT_TRUE(l == "ANIMATION 0 3 0.5" || l == "ANIMATION 1 2 0.75") << l;
        }
    }
    // The loaded motion goes on in flight: 0.1/s over 0.1 s steps.
    W().Frame();
    EXPECT_NEAR(W().AnimationState(W().VesselByName("T1"), 0), 0.49, 1e-12);
    EXPECT_NEAR(W().AnimationState(W().VesselByName("T1"), 1), 0.76, 1e-12);
}

TEST_F(TankScenario, RateDapIsAcceptedButNotPassedToTheHost) {
    MakeWorld();
    // A line the tank does not know is kept by the host and written back:
    // that is what RATE_DAP must not do.
    SpawnInOrbit("T1", 300e3, {"RATE_DAP", "rate_dap", "XYZZY_UNKNOWN 42"});
    bool sawUnknown = false;
    for (const std::string& l : SavedBlock("T1")) {
        EXPECT_EQ(l.find("RATE_DAP"), std::string::npos) << l;
        EXPECT_EQ(l.find("rate_dap"), std::string::npos) << l;
        if (l == "XYZZY_UNKNOWN 42") sawUnknown = true;
    }
    EXPECT_TRUE(sawUnknown) << "unknown lines go to the host";
}

TEST_F(TankScenario, LaunchModeSavesStowedWhateverTheHostAnimationShows) {
    MakeWorld();
    OBJHANDLE t = SpawnInOrbit("T1", 250e3, {"LAUNCH_MODE", "ANIMATION 0 3 0.5"});
    // Frame 1 first moves the stowing wing (host animation set), then launch
    // mode stows both wings without touching the host animation.
    W().RunFrames(5);
    EXPECT_NEAR(W().AnimationState(t, 0), 0.49, 1e-12);
    EXPECT_DOUBLE_EQ(W().AnimationState(t, 1), 1.0);
    EXPECT_EQ(OwnLines("T1"),
              (std::vector<std::string>{"LAUNCH_MODE", "ANIMATION 0 1 0", "ANIMATION 1 1 0"}));
}

TEST_F(TankScenario, SaveAndLoadRoundTrip) {
    MakeWorld();
    SpawnInOrbit("T1", 300e3, {"CHECKOUT_MODE", "ANIMATION 0 3 0.25", "ANIMATION 1 1 0"});
    SpawnInOrbit("T2", 320e3, {"LAUNCH_MODE", "ANIMATION 0 2 0.125", "ANIMATION 1 0 1"});
    const std::string first = W().SaveScenarioText();
    const std::vector<std::string> t1 = SavedBlock("T1"), t2 = SavedBlock("T2");
    EXPECT_EQ(OwnLines("T1"),
              (std::vector<std::string>{"CHECKOUT_MODE", "ANIMATION 0 3 0.25", "ANIMATION 1 1 0"}));

    MakeWorld();
    W().LoadScenarioText(first, "round-trip");
    EXPECT_EQ(SavedBlock("T1"), t1);
    EXPECT_EQ(SavedBlock("T2"), t2);
}

TEST_F(TankScenario, ExampleScenarioPassesThroughCheckoutToFreeFlight) {
    MakeWorld();
    W().LoadScenario(std::string(TEST_SOURCE_DIR) + "/scenarios/tank-checkout.scn");
    OBJHANDLE t = W().VesselByName("Tank-1");
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in LAUNCH MODE.");
    // Frame 1 hands over at 300 km; frame 2 starts the wings, which take
    // 100 frames of 0.1 s; one more frame sees them deployed.
    W().RunUntil(6.0);
    EXPECT_EQ(HudFirstLine(t), "Reactors are safed. Vehicle is in CHECKOUT MODE.");
    EXPECT_TRUE(AllBeaconsActive(t));
    W().RunUntil(12.0);
    EXPECT_EQ(OwnLines("Tank-1"), (std::vector<std::string>{"ANIMATION 0 0 1", "ANIMATION 1 0 1"}));
    EXPECT_EQ(HudFirstLine(t), "[Ctrl-K]-shutdown [Alt-M]-required dV [Alt-123]-toggle engine TVC "
                               "[Alt-8]-deselect all TVC [Alt-0]-reset TVC");
}

}  // namespace
}  // namespace tanktest
