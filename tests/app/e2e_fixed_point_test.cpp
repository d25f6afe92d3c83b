// A saved state is a fixed point: loading a save and saving it again gives
// the same file, byte for byte, for every example scenario at any time of its
// flight (and for the saves its mission script makes on the way).
#include <cmath>
#include <filesystem>
#include <sstream>

#include "hostsim_run.h"

namespace apptest {
namespace {

namespace fs = std::filesystem;

struct Vec3 {
    double x, y, z;
};

// The numbers after "  KEY " in the block of vessel name.
Vec3 Values(const std::string& scn, const std::string& name, const std::string& key) {
    std::size_t at = scn.find("\n" + name + ":");
    EXPECT_NE(at, std::string::npos) << name;
    at = scn.find("\n  " + key + " ", at);
    EXPECT_NE(at, std::string::npos) << key;
    Vec3 v{NAN, NAN, NAN};
    std::istringstream(scn.substr(at + key.size() + 4)) >> v.x >> v.y >> v.z;
    return v;
}

double Distance(const Vec3& a, const Vec3& b) {
    return std::sqrt((a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y) + (a.z - b.z) * (a.z - b.z));
}

class FixedPointTest : public HostsimTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FixedPointTest, SaveLoadSaveGivesTheSameFile) {
    const std::string name = GetParam();
    const std::string base = std::string(TEST_SOURCE_DIR) + "/scenarios/" + name;
    const std::string modules = " --quiet --modules '" + ProbeModules() + "'";
    fs::create_directories(Path("out"));  // the scripts' own saves go there
    std::vector<std::string> saves;
    for (const char* t : {"0", "7.3", "45"}) {
        const std::string s1 = std::string("at-") + t + ".scn";
        RunResult r = Hostsim("run '" + base + ".scn' --script '" + base + ".mis' --until " + t + " --save " + s1 +
                              modules);
        ASSERT_EQ(r.status, 0) << r.err;
        saves.push_back(s1);
    }
    for (const auto& e : fs::directory_iterator(Path("out"))) saves.push_back("out/" + e.path().filename().string());
    for (const std::string& s1 : saves) {
        SCOPED_TRACE(s1);
        RunResult r = Hostsim("run " + s1 + " --until 0 --save again.scn" + modules);
        ASSERT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(ReadFile(Path("again.scn")), ReadFile(Path(s1)));
    }
}

INSTANTIATE_TEST_SUITE_P(Examples, FixedPointTest,
                         ::testing::Values("burn-two-tanks-depletion", "default", "pelmarin-orbit",
                                           "pelmarin-two-tanks", "probe-docking", "probe-orbit", "sun-tracking",
                                           "tank-checkout", "target-attitude"),
                         [](const ::testing::TestParamInfo<const char*>& i) {
                             std::string n = i.param;
                             for (char& c : n)
                                 if (c == '-') c = '_';
                             return n;
                         });

// A spinning docked stack: its members' small components carry rounding
// noise far above their own size, yet a reload still saves the same file.
TEST_F(FixedPointTest, SpinningDockedStackSavesTheSameFile) {
    std::string ships = ProbeInOrbit("P1") + "P2:Probe\n  DOCK 1:P1:0\nEND\n";
    ships.replace(ships.find("ANGVEL 0 0 0"), 12, "ANGVEL 0.3 0 -1");
    ships.insert(ships.find("END\n"), "  DOCK 0:P2:1\n");
    Write("s.scn", Scenario(ships));
    const std::string modules = " --quiet --modules '" + ProbeModules() + "'";
    ASSERT_EQ(Hostsim("run s.scn --until 50 --save a.scn" + modules).status, 0);
    ASSERT_EQ(Hostsim("run a.scn --until 0 --save b.scn" + modules).status, 0);
    EXPECT_EQ(ReadFile(Path("b.scn")), ReadFile(Path("a.scn")));
}

// A stack flown on from a save keeps its shape: the Pelmarin shifts its
// centre of mass as it burns, and its saved position is that of its design
// origin, so the docked tank stays where the structure holds it instead of
// moving by the shift on every reload.
TEST_F(FixedPointTest, DockedStackKeepsItsShapeAcrossReloads) {
    const std::string base = std::string(TEST_SOURCE_DIR) + "/scenarios/default";
    const std::string modules = " --quiet --modules '" + ProbeModules() + "'";
    ASSERT_EQ(Hostsim("run '" + base + ".scn' --script '" + base + ".mis' --until 45 --save a.scn" + modules).status, 0);
    const std::string a = ReadFile(Path("a.scn"));
    const double before = Distance(Values(a, "Pelmarin-1", "POS"), Values(a, "Tank-1", "POS"));
    std::string prev = "a.scn";
    for (int round = 1; round <= 3; ++round) {
        const std::string next = "r" + std::to_string(round) + ".scn";
        ASSERT_EQ(Hostsim("run " + prev + " --until 0.1 --save " + next + modules).status, 0);
        const std::string s = ReadFile(Path(next));
        EXPECT_NEAR(Distance(Values(s, "Pelmarin-1", "POS"), Values(s, "Tank-1", "POS")), before, 1e-6)
            << "round " << round;
        prev = next;
    }
}

}  // namespace
}  // namespace apptest
