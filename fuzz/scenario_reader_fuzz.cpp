// The host's scenario reader with both modules: any text is refused with a
// message or loaded, flown for two steps and saved.
#include <string>

#include "fuzz_world.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 16384) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);
    host::World world(fuzz::Config());
    try {
        world.LoadScenarioText(text, "fuzz.scn");
    } catch (const host::HostError&) {
        return 0;
    }
    world.RunFrames(2);
    (void)world.SaveScenarioText();
    return 0;
}
