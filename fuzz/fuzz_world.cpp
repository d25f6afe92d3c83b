/*
 * Builds world settings, a vessel's starting orbit and input lines afresh on each call, sharing no
 * state between calls.
 */
#include "fuzz_world.h"

namespace fuzz {

host::WorldConfig Config() {
    host::WorldConfig cfg;
    cfg.modulesDir = FUZZ_MODULES_DIR;
    cfg.step = 0.1;
    return cfg;
}

host::VesselSpawn Pelmarin(const std::string& name) {
    host::VesselSpawn s;
    s.name = name;
    s.className = "Pelmarin";
    host::CircularOrbit(3.986004418e14, 6371000.0, 400000.0, s.rpos, s.rvel);
    return s;
}

std::vector<std::string> Lines(const std::uint8_t* data, std::size_t size, std::size_t maxLines) {
    // Starts with one line, so empty input still yields one empty string.
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < size; ++i) {
        if (data[i] == '\n') {
            // With maxLines 2, "a\nb\nc" gives a and b; the rest is dropped.
            if (lines.size() == maxLines) break;
            lines.emplace_back();
        } else {
            lines.back().push_back(static_cast<char>(data[i]));
        }
    }
    return lines;
}

}  // namespace fuzz
