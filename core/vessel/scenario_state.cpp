// The vessel's block of the scenario file: its own lines after the host's
// standard ones, each subsystem writing and reading its own keys; every other
// line goes to the host. The save below is the order of the lines.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "Pelmarin.h"
#include "attitude/autopilot_scenario.h"
#include "boundary.h"
#include "commands/saved_command.h"
#include "commands/timed_queue.h"
#include "power/power_scenario.h"
#include "propulsion/engines_scenario.h"
#include "scenario_text.h"
#include "stack/rcs_scenario.h"

using shared::Exact;
using shared::WriteLine;

namespace {

void SaveLaunchModes(FILEHANDLE scn, const shared::LaunchState& s) {
    if (s.launchMode) oapiWriteLine(scn, "  LAUNCH_MODE");
    if (s.checkoutMode) oapiWriteLine(scn, "  CHECKOUT_MODE");
}

bool LoadLaunchModeLine(const shared::ScenarioLine& line, shared::LaunchState& s) {
    if (line.Is("LAUNCH_MODE", 11)) {
        s.launchMode = true;
        s.checkoutMode = false;
    } else if (line.Is("CHECKOUT_MODE", 13)) {
        s.launchMode = false;
        s.checkoutMode = true;
    } else {
        return false;
    }
    return true;
}

void SaveMissionTime(const shared::SaveTo& out, const pelmarin::Body& b) {
    out.Number("MISSION TIME", b.missionTime);
}

void SaveDeployables(const shared::SaveTo& out, const pelmarin::Body& b) {
    for (int i = 0; i < 3 && out.Wants("ANIMATION"); ++i) {
        WriteLine(out.scn, "  ANIMATION " + std::to_string(i) + " " +
                               std::to_string(static_cast<int>(b.deployState[i])) + " " + Exact(b.deployPosition[i]));
    }
}

bool LoadBodyLine(const shared::ScenarioLine& line, pelmarin::Body& b) {
    if (line.Is("MISSION TIME", 12)) {
        const double t = shared::Number(line.After(12));
        b.missionTime = t > 0.0 ? t : 0.0;
    } else if (line.Is("ANIMATION", 9)) {
        // All three numbers must be there; an integer too large for
        // int is out of range, never wrapped into it.
        const char* p = line.After(9);
        const char* start = p;
        int index = 0, state = 0;
        bool inRange = shared::Integer(p, index, &p);
        bool present = p != start;
        start = p;
        inRange = shared::Integer(p, state, &p) && inRange;
        present = present && p != start;
        char* stop = nullptr;
        const double position = std::strtod(p, &stop);
        present = present && stop != p;
        if (!present) {
            line.Refuse("an index, a state and a position expected");
        } else if (!inRange || index < 0 || index > 2) {
            line.Refuse("deployable index out of range");
        } else if (state < 0 || state > 3) {
            line.Refuse("deployable state out of range");
        } else if (!(position >= 0.0 && position <= 1.0)) {
            line.Refuse("deployable position not within 0 to 1");
        } else {
            b.deployState[index] = static_cast<DeployState>(state);
            b.deployPosition[index] = position;
        }
    } else {
        return false;
    }
    return true;
}

static_assert(commands::kMaxLoadNesting == 64, "the refusal text below names the limit");

// "<mjd> <nesting> <text>" appended to the queue as it stands (a save lists
// the heap in its order). Returns why it was not taken, or null.
const char* LoadQueuedCommand(const char* text, commands::CommandQueue& queue) {
    char* stop = nullptr;
    const double time = std::strtod(text, &stop);
    if (stop == text || !std::isfinite(time)) return "a date, a nesting and a command expected";
    const char* p = stop;
    int nesting = 0;
    // A whole number: "1.5" is no nesting of 1 before a command ".5 ...".
    if (!shared::Integer(p, nesting, &p) || nesting < 1 || nesting > commands::kMaxLoadNesting ||
        (*p != ' ' && *p != '\0')) {
        return "a nesting of 1 to 64 expected";
    }
    if (*p == ' ') ++p;
    std::string command = commands::DecodeSavedCommand(p);
    if (command.empty() || command.size() > commands::kMaxCommandLength) {
        return "a command of 1 to 1022 characters expected";
    }
    if (queue.size() >= commands::kMaxQueuedCommands) return "the queue is full";
    commands::TimedCommand c;
    c.time = time;
    c.nesting = nesting;
    c.text = std::move(command);
    commands::PushCommand(queue, std::move(c));
    return nullptr;
}

// In the heap's own order, which reading appends as it stands: equal
// times then run in the order they would have.
void SaveQueue(const shared::SaveTo& out, const commands::CommandQueue& queue) {
    FILEHANDLE scn = out.scn;
    for (std::size_t i = 0; i < queue.size() && out.Wants("QUEUED COMMAND"); ++i) {
        const commands::TimedCommand& c = queue[i];
        shared::WriteLine(scn, "  QUEUED COMMAND " + shared::Exact(c.time) + " " + std::to_string(c.nesting) + " " +
                                   commands::EncodeSavedCommand(c.text));
    }
}

bool LoadQueueLine(const shared::ScenarioLine& line, commands::CommandQueue& queue) {
    if (!line.Is("QUEUED COMMAND", 14)) return false;
    if (const char* why = LoadQueuedCommand(line.After(14), queue)) line.Refuse(why);
    return true;
}

}  // namespace

void Pelmarin::clbkSaveState(FILEHANDLE scn) {
    pelmarin::AtBoundary([&] {
        const shared::SaveTo out{scn, saveFilter};
        VESSEL3::clbkSaveState(scn);
        SaveLaunchModes(scn, safety);
        attitude::SaveDapSwitch(out, autopilot);
        stack::SaveRcsSwitches(out, rcs);
        propulsion::SaveEngineState(out, engines);
        stack::SaveRcsLevel(out, rcs);
        attitude::SaveDapSettings(out, autopilot);
        propulsion::SaveBurnPlan(out, engines);
        SaveMissionTime(out, body);
        power::SaveBattery(out, electrical);
        SaveDeployables(out, body);
        stack::SaveRcsStrings(out, rcs);
        attitude::SaveTracking(out, autopilot);
        pelmarin::SaveExecutorBurn(out, executorBurn);
        SaveTargetBurn(out);
        attitude::SaveStackModeAndMemory(out, autopilot);
        SaveQueue(out, timedCommands);
    });
}

void Pelmarin::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    pelmarin::AtBoundary([&] {
        engines.engineState = OFF;
        autopilot.dapActive = false;
        rcs.rcsStringsEnabled = false;
        char* text = nullptr;
        while (oapiReadScenario_nextline(scn, text)) {
            if (text == nullptr) continue;
            // Each key belongs to one subsystem; the host takes the rest.
            const shared::ScenarioLine line(text, GetName());
            if (!LoadLaunchModeLine(line, safety) && !propulsion::LoadEnginesLine(line, engines) &&
                !attitude::LoadAutopilotLine(line, autopilot) && !stack::LoadRcsLine(line, rcs) &&
                !LoadBodyLine(line, body) && !power::LoadPowerLine(line, electrical) &&
                !pelmarin::LoadExecutorBurnLine(line, executorBurn) && !LoadTargetBurnLine(line) &&
                !LoadQueueLine(line, timedCommands)) {
                ParseScenarioLineEx(text, status);
            }
        }
        attitude::SettleLoadedDeadbands(autopilot, GetName());
    });
}
