/*
 * Holds one host world at a time and wraps it in helpers that place tanks and read back saved
 * lines, beacons, log entries and HUD text. Spawning, saving and drawing go through W(), which
 * builds a default world when there is none, so a test calls MakeWorld first only to choose its
 * own step or bodies, or to start afresh. V, LogCount and the beacon helpers dereference world_
 * directly and need a world built before them.
 */
#include "tank_fixture.h"

#include <algorithm>

namespace tanktest {

void TankFixture::MakeWorld(double step, std::vector<host::BodySpec> bodies) {
    world_.reset();  // one current world at a time
    host::WorldConfig cfg;
    cfg.step = step;
    cfg.bodies = std::move(bodies);
    cfg.modulesDir = TEST_MODULES_DIR;
    world_ = std::make_unique<host::World>(cfg);
}

host::World& TankFixture::W() {
    if (!world_) MakeWorld();
    return *world_;
}

OBJHANDLE TankFixture::SpawnInOrbit(const std::string& name, double altitude, std::vector<std::string> lines,
                                    const std::string& refBody, double bodyGM, double bodyRadius) {
    host::VesselSpawn s;
    s.name = name;
    s.className = "Brantovelmisar";
    s.refBody = refBody;
    host::CircularOrbit(bodyGM, bodyRadius, altitude, s.rpos, s.rvel);
    s.scenarioLines = std::move(lines);
    return Spawn(s);
}

// A failed spawn is reported but does not stop the test: gtest's ASSERT macros need a void
// function, so the caller can get a null handle back.
OBJHANDLE TankFixture::Spawn(const host::VesselSpawn& spawn) {
    OBJHANDLE h = W().CreateVessel(spawn);
    EXPECT_NE(h, nullptr) << spawn.name;
    EXPECT_NE(W().Interface(h), nullptr) << spawn.name;
    return h;
}

VESSEL* TankFixture::V(OBJHANDLE h) const { return world_->Interface(h); }

std::vector<std::string> TankFixture::SavedBlock(const std::string& name) {
    const std::string text = W().SaveScenarioText();
    std::vector<std::string> block;
    bool inside = false;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t first = line.find_first_not_of(" \t");
        line = first == std::string::npos ? std::string() : line.substr(first);
        if (!inside) {
            // The whole line must match, so T1 does not pick up the block of T10.
            inside = line == name + ":Brantovelmisar";
        } else if (line == "END") {
            return block;
        } else {
            block.push_back(line);
        }
        if (end == text.size()) break;
    }
    // Reached when the header or its END is missing; without END the lines gathered so far are
    // returned.
    ADD_FAILURE() << "no block for " << name << " in:\n" << text;
    return block;
}

std::vector<std::string> TankFixture::SavedAnimationLines(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& l : SavedBlock(name)) {
        // A case-sensitive prefix test, so a kept line such as "ANIMATIONS 1 1 0.5" is returned
        // too.
        if (l.rfind("ANIMATION", 0) == 0) out.push_back(l);
    }
    return out;
}

int TankFixture::LogCount(const std::string& line) const {
    const auto& log = world_->Log();
    return static_cast<int>(std::count(log.begin(), log.end(), line));
}

bool TankFixture::AnyBeaconActive(OBJHANDLE h) const {
    for (BEACONLIGHTSPEC* b : world_->Beacons(h)) {
        if (b->active) return true;
    }
    return false;
}

bool TankFixture::AllBeaconsActive(OBJHANDLE h) const {
    const auto beacons = world_->Beacons(h);
    // Without the count an empty list would pass as all lit.
    if (beacons.size() != 8) return false;
    for (BEACONLIGHTSPEC* b : beacons) {
        if (!b->active) return false;
    }
    return true;
}

std::string TankFixture::HudFirstLine(OBJHANDLE h) {
    for (const host::HudText& t : W().DrawHUD(h, 1024, 768)) {
        if (t.x == 10 && t.y == 152) return t.text;
    }
    return std::string();
}

}  // namespace tanktest
