// A World with the Brantovelmisar module loaded from the build's modules
// folder, and helpers to place tanks and read back what the host holds.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "world.h"

namespace tanktest {

constexpr double kEarthGM = 3.986004418e14;  // [m^3/s^2]
constexpr double kEarthRadius = 6371000.0;    // [m]
constexpr double kPi = 3.141592653589793;

class TankFixture : public ::testing::Test {
protected:
    // Replaces the world; bodies empty means the default Sun, Earth, Moon.
    void MakeWorld(double step = 0.1, std::vector<host::BodySpec> bodies = {});
    host::World& W();

    // A tank in a circular orbit of the given altitude about refBody, with
    // the given scenario lines (none: clbkLoadStateEx is not called).
    OBJHANDLE SpawnInOrbit(const std::string& name, double altitude, std::vector<std::string> lines = {},
                           const std::string& refBody = "Earth", double bodyGM = kEarthGM,
                           double bodyRadius = kEarthRadius);
    OBJHANDLE Spawn(const host::VesselSpawn& spawn);
    VESSEL* V(OBJHANDLE h) const;

    // The lines of the named vessel's block in a saved scenario, without the
    // "name:Class" header and END, leading blanks removed.
    std::vector<std::string> SavedBlock(const std::string& name);
    // Its "ANIMATION ..." lines.
    std::vector<std::string> SavedAnimationLines(const std::string& name);
    int LogCount(const std::string& line) const;
    bool AnyBeaconActive(OBJHANDLE h) const;
    bool AllBeaconsActive(OBJHANDLE h) const;
    // Text of the first HUD line drawn by the tank at 1024 x 768 (row y 152).
    std::string HudFirstLine(OBJHANDLE h);

    std::unique_ptr<host::World> world_;
};

}  // namespace tanktest
