// The command interpreter: any line parses to one command whose arguments lie
// inside the line and whose values are finite and past their floors; the
// vessel then carries it out, typed, sent by message and flown for a step.
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Pelmarin.h"
#include "commands/interpreter.h"
#include "fuzz_world.h"

using commands::Action;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::string line(reinterpret_cast<const char*>(data), size);
    const char* s = line.c_str();
    const std::size_t len = std::strlen(s);

    const commands::Command c = commands::ParseCommand(s);
    fuzz::Check(std::isfinite(c.value) && std::isfinite(c.deltaV) && std::isfinite(c.targetKm));
    fuzz::Check(c.text == nullptr || (c.text >= s && c.text <= s + len));
    fuzz::Check(c.axis >= 0 && c.axis <= 2);
    fuzz::Check(c.controller >= 0 && c.controller <= 4);
    switch (c.action) {
        case Action::DISCHARGE_THRESHOLD: fuzz::Check(c.value >= 7.0); break;
        case Action::RCS_LEVEL:
        case Action::STEADY_RATE:
        case Action::SLOW_RATE:
        case Action::ATT_DEADBAND:
        case Action::RATE_DEADBAND: fuzz::Check(c.value > 0.0); break;
        default: break;
    }
    // Commands that read files stay inside the repository's corpus: a fuzzer
    // that named a device would only test the file system.
    if (c.action == Action::LOAD_COMMANDS) return 0;

    host::World world(fuzz::Config());
    const OBJHANDLE h = world.CreateVessel(fuzz::Pelmarin());
    auto* p = static_cast<Pelmarin*>(world.Interface(h));
    world.Frame();
    std::vector<char> text(s, s + len + 1);
    fuzz::Check(Pelmarin::CommandBox(nullptr, text.data(), p));
    world.Frame();
    fuzz::Check(world.SendGeneric(h, 11604, 0, const_cast<char*>(s)) == 1);
    world.Frame();
    fuzz::Check(std::isfinite(p->autopilot.commandedRates.x) && std::isfinite(p->autopilot.commandedRates.y) &&
                std::isfinite(p->autopilot.commandedRates.z));
    return 0;
}
