#include "rcs_scenario.h"

#include <cctype>
#include <string>

#include "rcs_format.h"

using shared::WriteLine;

namespace stack {

void SaveRcsSwitches(const shared::SaveTo& out, const Rcs& r) {
    if (r.rcsStringsEnabled) oapiWriteLine(out.scn, "  AUTORCS ON");
    oapiWriteLine(out.scn, r.rcsAutoRecompute ? "  RECOMPUTE RCS AUTO" : "  RECOMPUTE RCS MANUAL");
}

void SaveRcsLevel(const shared::SaveTo& out, const Rcs& r) { out.Number("AUTORCS LEVEL", r.rcsLevel); }

void SaveRcsStrings(const shared::SaveTo& out, const Rcs& r) {
    if (!out.Wants("AUTORCS SET")) return;
    FILEHANDLE scn = out.scn;
    // In role order, so that a saved file does not depend on the table's
    // hashing; built whole, so that a long string is never cut; levels
    // exact, so that a resumed flight fires what it fired before.
    for (int role = 4; role <= 15; ++role) {
        auto it = r.rcsStringTable.find(role);
        std::string text;
        if (it == r.rcsStringTable.end() || !FormatRcsString(role, it->second, text, true)) continue;
        WriteLine(scn, "  AUTORCS SET " + text);
    }
    // Strings loaded but not yet applied (they wait for the first stack
    // rebuild): written back as they came, so a save made before that
    // step loses none; without trailing blanks, which a reader drops.
    for (std::string text : r.pendingRcsStrings) {
        while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
        WriteLine(scn, "  AUTORCS SET " + text);
    }
}

bool LoadRcsLine(const shared::ScenarioLine& line, Rcs& r) {
    if (line.Is("AUTORCS ON", 10)) {
        r.rcsStringsEnabled = true;
    } else if (line.Is("RECOMPUTE RCS AUTO", 18)) {
        r.rcsAutoRecompute = true;
    } else if (line.Is("RECOMPUTE RCS MANUAL", 20)) {
        r.rcsAutoRecompute = false;
    } else if (line.Is("AUTORCS LEVEL", 13)) {
        const double l = shared::Number(line.After(13));
        r.rcsLevel = l > 0.0 ? l : 1000.0;
    } else if (line.Is("AUTORCS SET", 11)) {
        r.pendingRcsStrings.emplace_back(line.After(12));
    } else {
        return false;
    }
    return true;
}

}  // namespace stack
