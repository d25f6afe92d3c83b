// Any text as an RCS string: a refusal leaves the table as it was; a string
// taken holds only thrusters of the stack at levels 0..1, and its saved text
// reads back to the same text.
#include <cstddef>
#include <cstdint>
#include <string>

#include "rcs_format.h"
#include "rcs_parse.h"

namespace {

const stack::RcsParseStack& Stack() {
    static const stack::RcsParseStack s = [] {
        stack::RcsParseStack v;
        v.vessels = {{"Pelmarin-1", 22}, {"Tank-1", 18}, {"Tank 2", 18}, {"Tank-1", 4}};
        for (const auto& vessel : v.vessels) {
            for (int i = 0; i < vessel.thrusterCount; ++i) v.thrusters.push_back({vessel.name, i});
        }
        return v;
    }();
    return s;
}

stack::RcsStringTable Start() { return {{10, {stack::RcsEntry{"Pelmarin-1", 9, 9, 0.103}}}}; }

bool Same(const stack::RcsStringTable& a, const stack::RcsStringTable& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [role, entries] : a) {
        auto it = b.find(role);
        if (it == b.end() || it->second.size() != entries.size()) return false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const stack::RcsEntry &x = entries[i], &y = it->second[i];
            if (x.vesselName != y.vesselName || x.thrusterIndex != y.thrusterIndex || x.stackIndex != y.stackIndex ||
                !(x.level == y.level))
                return false;
        }
    }
    return true;
}

void Check(bool ok) {
    if (!ok) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // As a C string: an embedded NUL ends the text, as it would for the vessel.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const stack::RcsParseStack& s = Stack();
    stack::RcsStringTable table = Start();
    const stack::RcsParseResult r = stack::ParseRcsText(text.c_str(), s, table);
    if (r.refusal != 0) {
        Check(r.refusal >= 2 && r.refusal <= 5);
        Check(Same(table, Start()));
        return 0;
    }
    for (const auto& [role, entries] : table) {
        Check(role >= 4 && role <= 15);
        for (const stack::RcsEntry& e : entries) {
            Check(e.level >= 0.0 && e.level <= 1.0);
            Check(e.thrusterIndex >= 0 && e.thrusterIndex < 22);
            Check(e.stackIndex >= -1 && e.stackIndex < static_cast<int>(s.thrusters.size()));
        }
        std::string saved;
        if (!stack::FormatRcsString(role, entries, saved)) continue;
        stack::RcsStringTable again = Start();
        Check(stack::ParseRcsText(saved.c_str(), s, again).refusal == 0);
        std::string resaved;
        Check(stack::FormatRcsString(role, again.at(role), resaved));
        Check(resaved == saved);
    }
    return 0;
}
