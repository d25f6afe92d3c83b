// Shared pieces of the fuzz targets: a quiet world with the built modules,
// and an input cut into lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "world.h"

namespace fuzz {

// A world that loads the modules this build made, its log kept in memory.
host::WorldConfig Config();

// A Pelmarin alone in a 400 km circular orbit.
host::VesselSpawn Pelmarin(const std::string& name = "Pelmarin-1");

// The input's lines (without their line feeds), at most maxLines of them.
std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size, std::size_t maxLines);

// Stops the run when a property does not hold: libFuzzer reports it as a crash.
inline void Check(bool property) {
    if (!property) __builtin_trap();
}

}  // namespace fuzz
