/*
 * Reads a vessel's modes out of its saved lines and words the messages that depend on them.
 * ReadModuleModes fills a ModuleModes, from which HeldReason and ThrottleRefusal pick a text, or
 * "" when nothing applies.
 */
#include "fly_state.h"

#include <cstdlib>
#include <string_view>

#include "text_util.h"

namespace hostsim {

namespace {

// The key must end the line or be followed by a space, so a longer word that begins with it does
// not match.
bool HasKey(std::string_view line, std::string_view key) {
    return line.substr(0, key.size()) == key && (line.size() == key.size() || line[key.size()] == ' ');
}

}  // namespace

ModuleModes ReadModuleModes(const std::vector<std::string>& savedLines) {
    ModuleModes m;
    for (const std::string& l : savedLines) {
        const std::string_view t = Trim(l);
        // Flags accumulate over the lines, so a later line cannot clear one.
        m.enginesRunning = m.enginesRunning || t == "STARTUP" || t == "NOMINAL" || t == "SHUTDOWN";
        m.ullage = m.ullage || HasKey(t, "ULLAGE_BURN");
        m.autopilot = m.autopilot || t == "RATE_DAP";
        m.burnSet = m.burnSet || HasKey(t, "BURN AT");
        m.burnStarted = m.burnStarted || HasKey(t, "BURN STARTED");
        // 12 is the length of COMMANDED_DV. strtod skips the space and gives 0 without a number;
        // the last such line wins.
        if (HasKey(t, "COMMANDED_DV")) m.commandedDv = std::strtod(std::string(t.substr(12)).c_str(), nullptr);
    }
    return m;
}

std::string HeldReason(const ModuleModes& m, double held) {
    if (m.burnStarted && held <= 1.0) return "its BURN AT burn flies at x1";
    if (held <= 10.0) {
        if (m.enginesRunning) return "engines running (the burn monitor caps it at 10)";
        if (m.autopilot) return "autopilot on (it caps it at 10)";
    }
    return "";
}

std::string ThrottleRefusal(const ModuleModes& m) {
    if (!m.burnSet) return "";
    if (m.burnStarted)
        return "main engines: refused, the BURN AT burn is flying and cuts itself off (Ctrl-K shuts it down)";
    return "main engines: refused, a BURN AT burn is pending and starts itself (Ctrl-K cancels it)";
}

}  // namespace hostsim
