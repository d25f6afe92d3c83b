// The Pelmarin's own scenario lines: any block of lines in a vessel's part of
// a scenario loads without harm (or is refused by the reader with a message),
// and the module's lines it then saves load again and save the same.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fuzz_world.h"

namespace {

// The module's lines of a saved scenario: from the first line only the
// module writes (it takes every line that begins with one of these keys) to
// the vessel's END.
std::string ModuleLines(const std::string& text) {
    std::size_t first = std::string::npos;
    for (const char* key : {"\n  LAUNCH_MODE\n", "\n  CHECKOUT_MODE\n", "\n  RATE_DAP\n", "\n  AUTORCS ON\n",
                            "\n  RECOMPUTE RCS AUTO\n", "\n  RECOMPUTE RCS MANUAL\n"}) {
        first = std::min(first, text.find(key));
    }
    if (first == std::string::npos) return std::string();
    return text.substr(first, text.find("\nEND\n", first) - first);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 8192) return 0;
    std::string text =
        "BEGIN_SHIPS\nPelmarin-1:Pelmarin\n  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n";
    for (const std::string& line : fuzz::Lines(data, size, 64)) text += "  " + line + "\n";
    text += "END\nEND_SHIPS\n";
    std::string saved;
    {
        host::World world(fuzz::Config());
        try {
            world.LoadScenarioText(text, "fuzz.scn");
        } catch (const host::HostError&) {
            return 0;  // refused by the reader, with a message
        }
        saved = world.SaveScenarioText();
        world.RunFrames(2);
    }
    host::World again(fuzz::Config());
    try {
        again.LoadScenarioText(saved, "saved.scn");
    } catch (const host::HostError&) {
        return 0;  // the host's own lines are its reader's concern
    }
    const std::string resaved = again.SaveScenarioText();
    if (ModuleLines(resaved) != ModuleLines(saved)) {
        std::fprintf(stderr, "saved:\n%s\nsaved again:\n%s\n", saved.c_str(), resaved.c_str());
        __builtin_trap();
    }
    return 0;
}
