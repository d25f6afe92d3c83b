// Scenario files: the environment block, the ships block, the host's standard
// vessel lines, and writing a world back out.
//
// Lines are read with their trailing comment ("#" at the start or after a
// blank) and trailing blanks removed; blank and comment lines are skipped.
#include <algorithm>
#include <iterator>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "internal.h"

namespace host {

namespace {

// The lengths are compared first, so the loop stays inside both strings. The casts are needed
// because toupper is undefined for negative char values.
bool IEquals(const std::string& a, const char* b) {
    size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

std::string Trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    // Without this exit substr would be given npos as its start and throw.
    if (b == std::string::npos) return std::string();
    size_t e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

std::string StripComment(const std::string& s) {
    // A '#' inside a word is kept, so "Tank#2" stays whole while "FUEL 0:5 # full" becomes "FUEL
    // 0:5 ". The blank left at the end is why callers trim afterwards.
    for (size_t i = 0; i < s.size(); ++i)
        if (s[i] == '#' && (i == 0 || s[i - 1] == ' ' || s[i - 1] == '\t')) return s.substr(0, i);
    return s;
}

// Splits off the first blank-separated word.
std::string FirstWord(const std::string& s, std::string& rest) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) {
        rest.clear();
        return std::string();
    }
    size_t e = s.find_first_of(" \t", b);
    std::string w = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    // rest keeps its leading blanks: "POS 1 2" gives "POS" and " 1 2". Callers trim it where that
    // matters.
    rest = e == std::string::npos ? std::string() : s.substr(e);
    return w;
}

// Takes exactly n numbers with blanks between them. On failure out may be partly filled and must
// not be used.
bool ParseNumbers(const std::string& s, double* out, int n) {
    const char* p = s.c_str();
    for (int i = 0; i < n; ++i) {
        char* end = nullptr;
        double x = std::strtod(p, &end);
        // end == p means that no number was found. The finite test refuses "nan" and "inf" as well
        // as "1e999", which strtod turns into infinity.
        if (end == p || !std::isfinite(x)) return false;
        // A number must end at a blank or at the end of the text, so "12abc" and "1,2" are refused
        // and not read as 12 and 1.
        if (*end != '\0' && *end != ' ' && *end != '\t') return false;
        out[i] = x;
        p = end;
    }
    while (*p == ' ' || *p == '\t') ++p;
    // Anything left over is an error: "1 2 3 4" fails when three numbers are asked for.
    return *p == '\0';
}

bool ParseIndex(const std::string& s, int& out) {
    // Nine digits give at most 999999999, which fits an int, so atoi can't overflow. As only
    // digits pass, a parsed index is never negative.
    if (s.empty() || s.size() > 9) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    out = std::atoi(s.c_str());
    return true;
}

// "i:name:j" with name possibly holding colons itself.
bool ParseLink(const std::string& s, int& a, std::string& name, int& b) {
    // The outermost colons are taken: "0:A:B:1" gives 0, "A:B" and 1. With a single colon both
    // searches meet at the same place and the text is refused.
    size_t first = s.find(':'), last = s.rfind(':');
    if (first == std::string::npos || first == last) return false;
    name = s.substr(first + 1, last - first - 1);
    return ParseIndex(s.substr(0, first), a) && !name.empty() && ParseIndex(s.substr(last + 1), b);
}

// Seventeen digits read back as the same double; + 0.0 writes -0 as 0.
std::string Fmt3(const char* key, const VECTOR3& v) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "  %s %.17g %.17g %.17g", key, v.x + 0.0, v.y + 0.0, v.z + 0.0);
    return buf;
}

// What the POS, VEL, ATT and ANGVEL lines say of a vessel: its design
// origin's position and velocity relative to its reference body (where its
// centre of mass is depends on the module's shifts, which start afresh on
// loading), its attitude and its angular velocity.
struct Motion {
    VECTOR3 pos, vel, att, angvel;
    // Kept beside the angles because LoadScenarioText compares attitudes by matrix.
    MATRIX3 R;
};

Motion MotionOf(const World::Impl& w, const VesselRec* v) {
    const Stack& s = *v->stack;
    // Q turns the shift from the vessel's axes into those of its stack; s.R then turns it into the
    // world's.
    const VECTOR3 shift = Mul(v->Q, v->cogShift);
    Motion m;
    m.pos = w.RelPos(v, s.ref) - Mul(s.R, shift);
    // The spin's share of the origin's velocity is taken off. ApplyStateOnly adds the same term
    // with the same order of the cross product; if only one of them changed, a saved velocity
    // would not load back as it was.
    m.vel = w.RelVel(v, s.ref) - Mul(s.R, Cross(shift, s.omega));
    m.R = w.VesselR(v);
    m.att = EulerFromMatrix(m.R);
    m.angvel = w.VesselOmega(v);
    return m;
}

// One vessel's block as read. lines and lineNos grow together, one number for each line; line is
// that of the name:Class header.
struct Block {
    std::string name, className;
    int line = 0;
    std::vector<std::string> lines;
    std::vector<int> lineNos;
};

}  // namespace

// There are three outcomes: true for a good standard line; false with known unset for a line that
// is not one of these, which is no error; false with known and err set for a faulty one. Only st
// is changed, never a vessel, so LoadScenarioText can run it on a throwaway status before a vessel
// exists.
bool World::Impl::ParseStandardLine(const char* line, ScnStatus& st, std::string& err, bool& known) {
    known = false;
    err.clear();
    std::string text(line);
    std::string rest;
    std::string key = FirstWord(text, rest);
    // A key's position here is its case number in the switch below, and the loop counts to 8, so a
    // new key has to be added in all three places.
    static const char* const kKeys[] = {"STATUS", "POS", "VEL", "ATT", "ANGVEL", "FUEL", "DOCK", "ATTACH"};
    int k = -1;
    for (int i = 0; i < 8; ++i)
        if (IEquals(key, kKeys[i])) k = i;
    if (k < 0) return false;
    known = true;
    int lineNo = st.stream ? st.stream->currentLine : 0;
    auto fail = [&](const std::string& what) {
        err = st.source + ":" + std::to_string(lineNo) + ": " + kKeys[k] + " " + what + ", got \"" + Trim(text) +
              "\"";
        return false;
    };
    rest = Trim(rest);
    switch (k) {
        case 0: {  // STATUS Orbiting|Landed <body>
            std::string bodyName;
            // Everything after the mode is the body's name, so a name with blanks in it is read
            // whole.
            std::string mode = FirstWord(rest, bodyName);
            bodyName = Trim(bodyName);
            bool landed;
            if (IEquals(mode, "Orbiting"))
                landed = false;
            else if (IEquals(mode, "Landed"))
                landed = true;
            else
                return fail("expects Orbiting or Landed and a body");
            if (bodyName.empty() || !BodyByName(bodyName)) return fail("expects the name of a known body");
            st.hasStatus = true;
            st.landed = landed;
            st.body = bodyName;
            return true;
        }
        case 1:
        case 2:
        case 3:
        case 4: {
            double x[3];
            if (!ParseNumbers(rest, x, 3)) return fail("expects three numbers");
            VECTOR3 v{x[0], x[1], x[2]};
            // A little slack over the limits, for a saved state: the run checks
            // them on the centre of mass, the file holds the design origin.
            const double size = Len(v) / (1.0 + 1e-9);
            // The negated comparison also refuses a NaN, and a length that overflowed to infinity
            // fails it too. ATT (k == 3) has no limit of its own.
            if (k == 1 && !(size <= kMaxScenarioDistance))
                return fail("expects a position within 1e15 m of the reference body");
            if (k == 2 && !(size < kMaxScenarioSpeed))
                return fail("expects a velocity below the speed of light (299792458 m/s)");
            if (k == 4 && !(size <= kMaxScenarioSpin)) return fail("expects an angular velocity of at most 1000 rad/s");
            // A repeated POS, VEL, ATT or ANGVEL line replaces the earlier one, while FUEL, DOCK
            // and ATTACH lines add up. The line number is kept for the check that the position
            // lies above the surface.
            if (k == 1) st.pos = v, st.hasPos = true, st.posLine = lineNo;
            if (k == 2) st.vel = v, st.hasVel = true;
            if (k == 3) st.att = v, st.hasAtt = true;
            if (k == 4) st.angvel = v, st.hasAngVel = true;
            return true;
        }
        case 5: {  // FUEL i:m ...
            std::istringstream in(rest);
            std::string tok;
            // The pairs are gathered here first, so a line with a fault in its second pair adds
            // nothing to st.
            std::vector<std::pair<int, double>> fuel;
            while (in >> tok) {
                size_t c = tok.find(':');
                int idx;
                double m;
                if (c == std::string::npos || !ParseIndex(tok.substr(0, c), idx) ||
                    !ParseNumbers(tok.substr(c + 1), &m, 1) || m < 0)
                    return fail("expects tank:mass pairs with masses of 0 or more");
                fuel.emplace_back(idx, m);
            }
            if (fuel.empty()) return fail("expects tank:mass pairs");
            st.fuel.insert(st.fuel.end(), fuel.begin(), fuel.end());
            st.fuelLines.insert(st.fuelLines.end(), fuel.size(), lineNo);
            return true;
        }
        case 6:
        case 7: {
            ScnStatus::Link l;
            // Whether these ports exist can't be told yet; ApplyLinks checks them once the vessels
            // are made.
            if (!ParseLink(rest, l.myPort, l.other, l.otherPort))
                return fail(k == 6 ? "expects myDock:vessel:theirDock" : "expects myPoint:parent:parentPoint");
            l.line = lineNo;
            (k == 6 ? st.docks : st.attaches).push_back(l);
            return true;
        }
    }
    return false;
}

namespace {

// Sets motion and fuel but joins nothing. Links come afterwards in ApplyLinks, because docking
// aligns one vessel to the state of another.
void ApplyStateOnly(World::Impl& w, VesselRec* v, ScnStatus& st) {
    auto where = [&](int line) { return st.source + ":" + std::to_string(line) + ": "; };
    // Without a STATUS line the vessel stays with the reference body its stack already has, which
    // for a vessel being loaded is the default one.
    Body* body = st.hasStatus ? w.BodyByName(st.body) : v->stack->ref;
    if (!body) throw HostError(where(st.blockLine) + "vessel " + v->name + " has no reference body");
    // With none of these lines the vessel's motion is left alone and only its fuel is set. With
    // some of them, the parts not given are filled in from its present state.
    if (st.hasStatus || st.hasPos || st.hasVel || st.hasAtt || st.hasAngVel) {
        Stack& s = *v->stack;
        // Attitude and spin are settled first, since the position and velocity below need them to
        // carry the centre of mass shift.
        MATRIX3 R = st.hasAtt ? EulerMatrix(st.att) : w.VesselR(v);
        VECTOR3 om = st.hasAngVel ? st.angvel : w.VesselOmega(v);
        // POS and VEL are those of the vessel's design origin; its centre of
        // mass sits wherever the module has shifted it to.
        VECTOR3 rpos = st.hasPos ? st.pos + Mul(R, v->cogShift) : w.RelPos(v, body);
        VECTOR3 rvel = st.hasVel ? st.vel + Mul(R, Cross(v->cogShift, om)) : w.RelVel(v, body);
        w.SetVesselState(v, body, rpos, rvel, R, om);
        // Comes after the general state, which it overrides for a landed vessel. It is given POS
        // as written, without the shift; with no POS the x direction stands in for it.
        if (st.hasStatus && st.landed) w.PlaceLanded(s, body, st.hasPos ? st.pos : VECTOR3{1, 0, 0});
    }
    for (size_t i = 0; i < st.fuel.size(); ++i) {
        const auto& f = st.fuel[i];
        // This can't be checked while parsing, since the tanks exist only after the class has set
        // up its vessel.
        if (f.first < 0 || f.first >= static_cast<int>(v->tanks.size()))
            throw HostError(where(i < st.fuelLines.size() ? st.fuelLines[i] : st.blockLine) + "FUEL of vessel " +
                            v->name + " names tank " + std::to_string(f.first) + ", but it has " +
                            (v->tanks.empty() ? std::string("no tanks")
                                              : std::to_string(v->tanks.size()) + " tank(s); expected a tank from 0 to " +
                                                    std::to_string(v->tanks.size() - 1)));
        Propellant& t = *v->tanks[f.first];
        // Too much fuel is no error: with a capacity of 500, a FUEL of 800 is logged and becomes
        // 500. If a tank is named twice, the later mass counts.
        if (f.second > t.maxMass)
            w.WriteLog("FUEL of " + v->name + " tank " + std::to_string(f.first) + " limited to its capacity");
        t.mass = std::min(f.second, t.maxMass);
    }
}

// A stack ranks by its earliest member: vessels of order 0 and 5 docked together count as 0 and
// come before a single vessel of order 3.
long StackOrder(const VesselRec* v) {
    long o = v->order;
    for (VesselRec* m : v->stack->members) o = std::min(o, m->order);
    return o;
}

void ApplyLinks(World::Impl& w, VesselRec* v, ScnStatus& st) {
    auto where = [&](int line) { return st.source + ":" + std::to_string(line) + ": "; };
    for (auto& l : st.docks) {
        // The search covers the whole world, so a link may also name a vessel that was there
        // before this scenario was read.
        VesselRec* o = w.VesselNamed(l.other);
        if (!o) throw HostError(where(l.line) + "DOCK names an unknown vessel " + l.other);
        // Only the upper end needs a test, because ParseIndex lets no negative number through.
        if (l.myPort >= static_cast<int>(v->docks.size()))
            throw HostError(where(l.line) + v->name + " has no dock " + std::to_string(l.myPort));
        if (l.otherPort >= static_cast<int>(o->docks.size()))
            throw HostError(where(l.line) + l.other + " has no dock " + std::to_string(l.otherPort));
        host::Dock* mine = v->docks[l.myPort].get();
        // WriteStandardLines writes a docking into both blocks. The second line finds the ports
        // joined already and is passed over, as docking them again would be asked for otherwise.
        if (mine->mate == o && mine->matePort == l.otherPort) continue;  // written on both vessels
        std::string err;
        // The vessel listed first keeps its state; the other side is aligned to it.
        int r = StackOrder(v) <= StackOrder(o) ? w.DockVessels(v, l.myPort, o, l.otherPort, false, false, &err)
                                               : w.DockVessels(o, l.otherPort, v, l.myPort, false, false, &err);
        if (r != 0) throw HostError(where(l.line) + "cannot dock: " + err);
    }
    // ATTACH stands in the child's block: l.other is the parent, and myPort counts this vessel's
    // to-parent points.
    for (auto& l : st.attaches) {
        VesselRec* p = w.VesselNamed(l.other);
        if (!p) throw HostError(where(l.line) + "ATTACH names an unknown vessel " + l.other);
        if (l.myPort >= static_cast<int>(v->attachParent.size()))
            throw HostError(where(l.line) + v->name + " has no to-parent attachment " + std::to_string(l.myPort));
        if (l.otherPort >= static_cast<int>(p->attachChild.size()))
            throw HostError(where(l.line) + l.other + " has no child attachment " + std::to_string(l.otherPort));
        Attachment* mine = v->attachParent[l.myPort].get();
        Attachment* theirs = p->attachChild[l.otherPort].get();
        // A repeated line for the same pair of points has nothing left to do.
        if (mine->mate == theirs) continue;
        if (!w.AttachVessels(p, theirs, v, mine, false))
            throw HostError(where(l.line) + "cannot attach " + v->name + " to " + l.other);
    }
}

}  // namespace

void World::Impl::ApplyStatus(VesselRec* v, ScnStatus& st) {
    ApplyStateOnly(*this, v, st);
    ApplyLinks(*this, v, st);
    // v->stack is read again here because the links may have put the vessel into another stack.
    ComputeReports(*v->stack);
}

// Works in phases: the text is read into blocks, the blocks are checked, the vessels are made,
// then all states and after them all links are applied. Faults found in the first two phases throw
// before a vessel exists; later ones destroy the vessels made so far. The modules' post-creation
// calls and the visuals come only after that.
void World::Impl::LoadScenarioText(const std::string& text, const std::string& source) {
    // --- read the structure ---
    enum class Sec { Top, Env, Ships, Block } sec = Sec::Top;
    std::vector<Block> blocks;
    bool haveDate = false;
    double date = 0;
    std::istringstream in(text);
    std::string raw;
    int lineNo = 0;
    // lineNo is taken by reference, so the later phases point it at the line at fault before they
    // call this.
    auto fail = [&](const std::string& what) {
        throw HostError(source + ":" + std::to_string(lineNo) + ": " + what);
    };
    bool sawShips = false, shipsClosed = false;
    if (text.size() > kMaxScenarioBytes)
        throw HostError(source + ": the scenario is larger than " + std::to_string(kMaxScenarioBytes >> 20) +
                        " MiB; expected a scenario file");
    while (std::getline(in, raw)) {
        ++lineNo;
        // getline splits at '\n' only, so a file with "\r\n" line ends leaves a '\r' behind.
        if (!raw.empty() && raw.back() == '\r') raw.pop_back();
        // A NUL would silently end the line on its way to a module.
        if (raw.find('\0') != std::string::npos) fail("control character NUL in the line; expected plain text");
        // The comment goes first, so that the blank in front of it is trimmed as well.
        std::string line = Trim(StripComment(raw));
        if (line.empty()) continue;
        // Measured after stripping, so a long comment doesn't count towards the limit.
        if (line.size() > kMaxScenarioLine)
            fail("line of " + std::to_string(line.size()) + " characters; expected at most " +
                 std::to_string(kMaxScenarioLine));
        std::string rest;
        std::string word = FirstWord(line, rest);
        switch (sec) {
            case Sec::Top:
                // Block markers are compared with the whole line, so "BEGIN_SHIPS x" is not one.
                // Environment blocks may be repeated, before or after the ships; the last DATE
                // read counts.
                if (IEquals(line, "BEGIN_ENVIRONMENT"))
                    sec = Sec::Env;
                else if (IEquals(line, "BEGIN_SHIPS")) {
                    if (sawShips) fail("a second BEGIN_SHIPS");
                    sawShips = true;
                    sec = Sec::Ships;
                } else
                    fail("expected BEGIN_ENVIRONMENT or BEGIN_SHIPS, got \"" + line + "\"");
                break;
            case Sec::Env:
                if (IEquals(line, "END_ENVIRONMENT"))
                    sec = Sec::Top;
                else if (IEquals(word, "SYSTEM")) {
                    std::string sys = Trim(rest);
                    if (!IEquals(sys, "Sol")) fail("unknown system \"" + sys + "\" (only Sol is known)");
                } else if (IEquals(word, "DATE")) {
                    if (!ParseNumbers(Trim(rest), &date, 1)) fail("DATE expects a Modified Julian Date");
                    haveDate = true;
                } else
                    fail("unknown environment line \"" + line + "\"");
                break;
            case Sec::Ships:
                if (IEquals(line, "END_SHIPS")) {
                    sec = Sec::Top;
                    shipsClosed = true;
                } else {
                    // The last colon divides the header, so the name may hold colons itself:
                    // "A:B:Probe" is the vessel "A:B" of class "Probe".
                    size_t c = line.rfind(':');
                    if (c == std::string::npos || c == 0 || c + 1 >= line.size())
                        fail("expected a vessel header name:Class, got \"" + line + "\"");
                    Block b;
                    b.name = Trim(line.substr(0, c));
                    b.className = Trim(line.substr(c + 1));
                    b.line = lineNo;
                    blocks.push_back(std::move(b));
                    sec = Sec::Block;
                }
                break;
            case Sec::Block:
                // A line that reads END closes the block whatever the module meant by it, so no
                // module can use it as a line of its own.
                if (IEquals(line, "END"))
                    sec = Sec::Ships;
                else if (IEquals(line, "END_SHIPS") || IEquals(line, "BEGIN_SHIPS"))
                    fail("vessel " + blocks.back().name + " has no END line");
                else {
                    // The module later reads these lines, so it sees them without comments and
                    // without their outer blanks.
                    blocks.back().lines.push_back(line);
                    blocks.back().lineNos.push_back(lineNo);
                }
                break;
        }
    }
    // Faults that show only at the end are reported one line past the last. An empty file
    // therefore stands at 1, which the message about BEGIN_SHIPS tests for.
    ++lineNo;
    if (sec == Sec::Env) fail("missing END_ENVIRONMENT");
    if (sec == Sec::Block) fail("vessel " + blocks.back().name + " has no END line");
    if (sec == Sec::Ships || (sawShips && !shipsClosed)) fail("missing END_SHIPS");
    if (!sawShips)
        fail(std::string(lineNo == 1 ? "the file is empty" : "no BEGIN_SHIPS block") +
             "; expected BEGIN_SHIPS, the vessels (name:Class, their lines, END) and END_SHIPS");
    if (blocks.empty()) fail("no vessel between BEGIN_SHIPS and END_SHIPS; expected at least one name:Class block");
    Body* earth = BodyByName("Earth");
    // Used for every vessel without a STATUS line: Earth, else the first body, else null, which
    // ApplyStateOnly refuses.
    Body* defaultRef = earth ? earth : (bodies.empty() ? nullptr : bodies[0].get());

    // --- check everything that can be checked before a vessel exists ---
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Block& b = blocks[i];
        // Faults in this phase are reported at the vessel's header, unless a better line is set
        // below.
        lineNo = b.line;
        if (b.name.empty()) fail("vessel without a name");
        if (!ValidVesselName(b.name))
            fail("invalid vessel name \"" + b.name +
                 "\"; expected 1 to 255 characters without control characters or '#', no blank at either end");
        // Loading adds to the world, so a name may clash with a vessel already there as well as
        // with an earlier block.
        if (VesselNamed(b.name)) fail("a vessel named " + b.name + " exists already");
        for (size_t j = 0; j < i; ++j)
            if (blocks[j].name == b.name) fail("vessel name " + b.name + " used twice");
        // This status is filled only to find faults and is then dropped; the real one is filled
        // during the module's clbkLoadStateEx.
        ScnStatus probe;
        ScenarioStream ps;
        probe.source = source;
        probe.stream = &ps;
        for (size_t k = 0; k < b.lines.size(); ++k) {
            ps.currentLine = b.lineNos[k];
            bool known;
            std::string err;
            ParseStandardLine(b.lines[k].c_str(), probe, err, known);
            // Only err counts here. A line with an unknown key leaves it empty and passes, since
            // it may be the module's own.
            if (!err.empty()) throw HostError(err);
        }
        // A landed vessel needs no POS, as ApplyStateOnly has a direction to fall back on.
        const bool landed = probe.hasStatus && probe.landed;
        if (!probe.hasPos && !landed) {
            // Placed by a port: the vessel it hangs on must have its place already.
            int linkLine = 0;
            bool placed = false;
            for (const auto* links : {&probe.docks, &probe.attaches})
                for (const ScnStatus::Link& l : *links) {
                    if (!linkLine) linkLine = l.line;
                    // Only blocks before this one count. ApplyLinks lets the stack listed first
                    // keep its place, so a docking to a later vessel would move that one and leave
                    // this one without a position.
                    for (size_t j = 0; j < i; ++j) placed = placed || blocks[j].name == l.other;
                }
            if (!linkLine) fail("vessel " + b.name + " has no POS line");
            if (!placed) {
                lineNo = linkLine;
                fail("vessel " + b.name +
                     " has no POS line and is joined only to vessels listed after it; expected a POS line, or a "
                     "DOCK or ATTACH to a vessel listed before it");
            }
        }
        if (probe.hasPos && !landed) {
            // The same choice of body as ApplyStateOnly will make, so the depth is measured from
            // the body the vessel will really have.
            Body* body = probe.hasStatus ? BodyByName(probe.body) : defaultRef;
            const double r = Len(probe.pos);
            if (body && r < body->spec.radius) {
                lineNo = probe.posLine;
                char depth[64];
                std::snprintf(depth, sizeof depth, "%.1f km", (body->spec.radius - r) / 1000.0);
                fail("POS lies " + std::string(depth) + " below the surface of " + body->name +
                     "; expected a position above it, or STATUS Landed " + body->name);
            }
        }
        try {
            // Called for its exception only: an unknown class is reported here with the header's
            // line, before any vessel is made.
            FindClass(b.className);
        } catch (const HostError& e) {
            fail(e.what());
        }
    }

    if (haveDate) {
        // mjd0 belongs to simulation time 0, and the world may have run already. With DATE 51545
        // and simt 43200 it becomes 51544.5, so that the date now is the one asked for.
        mjd0 = date - simt / 86400.0;
        // The bodies have to move before the vessels come, whose states are set relative to them.
        UpdateBodies(simt);
    }

    // --- create the vessels ---
    struct Made {
        VesselRec* v;
        // Both live on the heap because the module is given pointers to them and the status points
        // to the stream; those addresses must hold while the vector grows.
        std::unique_ptr<ScnStatus> st;
        std::unique_ptr<ScenarioStream> stream;
    };
    std::vector<Made> made;
    auto rollback = [&]() {
        // The vessels go in the reverse order of their making.
        for (auto it = made.rbegin(); it != made.rend(); ++it) DestroyNow(it->v, false);
    };
    try {
        for (const Block& b : blocks) {
            VesselRec* v = NewVessel(b.name, b.className);
            Made m{v, std::make_unique<ScnStatus>(), std::make_unique<ScenarioStream>()};
            // Recorded before the first call into the module, so a failure in any callback below
            // finds the vessel on the list to roll back.
            made.push_back(std::move(m));
            // Good for this round only, since the next push_back may move the elements.
            Made& cur = made.back();
            // Set ahead of the module's first call, so its setup code already finds a reference
            // body.
            v->stack->ref = defaultRef;
            VESSEL* iface = nullptr;
            Guard(v, "ovcInit", [&] { iface = v->cls->init(v, 1); });
            if (!iface)
                throw HostError(source + ":" + std::to_string(b.line) + ": class " + b.className +
                                " made no vessel for " + b.name);
            // Stored before the callbacks below, as the module's code may ask for its own
            // interface through oapiGetVesselInterface.
            v->iface = iface;
            // Tanks, docks and attachment points must exist before the fuel and the links are
            // applied, which check their numbers against them.
            Guard(v, "clbkSetClassCaps", [&] { iface->clbkSetClassCaps(nullptr); });
            cur.stream->lines = b.lines;
            cur.stream->lineNos = b.lineNos;
            cur.st->vessel = v;
            cur.st->stream = cur.stream.get();
            cur.st->source = source;
            cur.st->blockLine = b.line;
            ScenarioStream* sp = cur.stream.get();
            ScnStatus* stp = cur.st.get();
            Guard(v, "clbkLoadStateEx", [&] { iface->clbkLoadStateEx(sp, stp); });
            // A fault met while the module reads its lines waits in the status and is thrown here,
            // after the callback has returned.
            if (!cur.st->error.empty()) throw HostError(cur.st->error);
        }
        // Two loops and not one: a link may name a vessel further down the file, and docking needs
        // the states of both sides to be in place.
        for (Made& m : made) ApplyStateOnly(*this, m.v, *m.st);
        for (Made& m : made) ApplyLinks(*this, m.v, *m.st);
    } catch (...) {
        // Links made so far go with their vessels. The exception is passed on unchanged, so the
        // caller sees the first cause.
        rollback();
        throw;
    }
    for (Made& m : made)
        if (m.v->alive) ComputeReports(*m.v->stack);
    // Each step is a loop of its own, so all reports are done before the first clbkPostCreation
    // runs, and every vessel has had that call before the first visual is made. alive is tested
    // again each time because module code has run in between.
    for (Made& m : made)
        if (m.v->alive && m.v->iface) Guard(m.v, "clbkPostCreation", [&] { m.v->iface->clbkPostCreation(); });
    for (Made& m : made)
        if (m.v->alive && m.v->iface) CreateVisual(m.v);
    for (Made& m : made) {
        if (!m.v->alive) continue;
        const ScnStatus& st = *m.st;
        // Only what the state holds up to rounding is kept: a position the
        // docking or the ground replaced is written as it now is.
        const Motion now = MotionOf(*this, m.v);
        auto close = [](const VECTOR3& a, const VECTOR3& b) {
            // The tolerance is relative, with a floor for short vectors: at 7e6 m from the body it
            // is 7e-6 m, and below a length of 1 it stays at 1e-12.
            return Len(a - b) <= 1e-12 * std::max({1.0, Len(a), Len(b)});
        };
        // Attitudes are compared as matrices, because different Euler angles can stand for the
        // same attitude.
        const MATRIX3 Rread = EulerMatrix(st.att);
        bool sameR = true;
        // Walks the nine elements from m11 on as an array, which relies on MATRIX3 holding nine
        // doubles in a row and nothing else.
        for (int i = 0; i < 9; ++i) sameR = sameR && std::fabs((&Rread.m11)[i] - (&now.R.m11)[i]) <= 1e-12;
        // An empty entry means that the line was absent or no longer holds. The order must be that
        // of MotionLines, since WriteStandardLines matches the two by index.
        m.v->motionAsRead = {st.hasPos && close(st.pos, now.pos) ? Fmt3("POS", st.pos) : "",
                             st.hasVel && close(st.vel, now.vel) ? Fmt3("VEL", st.vel) : "",
                             st.hasAtt && sameR ? Fmt3("ATT", st.att) : "",
                             st.hasAngVel && close(st.angvel, now.angvel) ? Fmt3("ANGVEL", st.angvel) : ""};
        // The motion as this program prints it right after loading. While a later save prints the
        // same four lines, the vessel has not moved and the text read from the file can be written
        // again.
        m.v->motionAsLoaded = MotionLines(m.v);
    }
    // A world that has a focus vessel keeps it; otherwise the first living vessel of this scenario
    // gets it.
    if (!focus)
        for (Made& m : made)
            if (m.v->alive) {
                focus = m.v;
                break;
            }
}

std::vector<std::string> World::Impl::MotionLines(const VesselRec* v) const {
    const Motion m = MotionOf(*this, v);
    return {Fmt3("POS", m.pos), Fmt3("VEL", m.vel), Fmt3("ATT", m.att), Fmt3("ANGVEL", m.angvel)};
}

void World::Impl::WriteStandardLines(VesselRec* v, ScenarioStream* out) {
    if (!out || !out->out) return;
    ScenarioStream& o = *out;
    auto wants = [&](const char* key) { return o.Wants(key); };
    Stack& s = *v->stack;
    Body* ref = s.ref;
    if (wants("STATUS"))
        o.Write(std::string("  STATUS ") + (s.landed ? "Landed " : "Orbiting ") + (ref ? ref->name : "?"));
    // One wanted key is enough to work out all four lines; Write then drops those not asked for.
    if (wants("POS") || wants("VEL") || wants("ATT") || wants("ANGVEL")) {
        std::vector<std::string> motion = MotionLines(v);
        // A vessel that did not come from a scenario has no motionAsRead and fails the size test.
        // For the others the text read replaces the computed one only if none of the four lines
        // has changed, which keeps repeated loading and saving from shifting the last digits.
        if (v->motionAsRead.size() == motion.size() && v->motionAsLoaded == motion)
            for (size_t i = 0; i < motion.size(); ++i)
                if (!v->motionAsRead[i].empty()) motion[i] = v->motionAsRead[i];
        for (const std::string& l : motion) o.Write(l);
    }
    if (!v->tanks.empty() && wants("FUEL")) {
        std::string line = "  FUEL";
        char buf[64];
        // All tanks share one line, such as "  FUEL 0:500 1:20.5", in the form that
        // ParseStandardLine reads back.
        for (size_t i = 0; i < v->tanks.size(); ++i) {
            std::snprintf(buf, sizeof buf, " %zu:%.17g", i, v->tanks[i]->mass);
            line += buf;
        }
        o.Write(line);
    }
    for (size_t i = 0; i < v->docks.size() && wants("DOCK"); ++i) {
        host::Dock& d = *v->docks[i];
        // A dead mate is left out: it is not saved, so its name would be unknown on loading.
        if (d.mate && d.mate->alive)
            o.Write("  DOCK " + std::to_string(i) + ":" + d.mate->name + ":" + std::to_string(d.matePort));
    }
    for (size_t i = 0; i < v->attachParent.size() && wants("ATTACH"); ++i) {
        Attachment& a = *v->attachParent[i];
        // Only the child writes the link. The parent's block says nothing of it, so each
        // attachment appears once.
        if (a.mate && a.mate->owner->alive)
            o.Write("  ATTACH " + std::to_string(i) + ":" + a.mate->owner->name + ":" + std::to_string(a.mate->index));
    }
    // These go out without a question to Wants, as Write tests each of them itself.
    for (const std::string& l : v->unknownLines) o.Write("  " + l);
}

namespace {
// Works on views, so the many keys and lines of a save are trimmed without a copy.
std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}
// Changes only a to z, whatever the locale, so the first-letter table and the comparisons agree on
// every character.
char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
bool SameLetters(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (UpperAscii(a[i]) != UpperAscii(b[i])) return false;
    return true;
}
// Whether a and b (not empty) agree in their first two letters, as far as
// both go: the quick test before LeadingWords either way.
bool SameStart(std::string_view a, std::string_view b) {
    return UpperAscii(a[0]) == UpperAscii(b[0]) &&
           (a.size() < 2 || b.size() < 2 || UpperAscii(a[1]) == UpperAscii(b[1]));
}
// Whether the words `lead` begin the words `text` (both trimmed).
bool LeadingWords(std::string_view text, std::string_view lead) {
    if (lead.empty() || text.size() < lead.size() || !SameLetters(text.substr(0, lead.size()), lead)) return false;
    // The match must end at a word's end: "TRACK" leads "TRACK POINT" but not "TRACKER". Blanks
    // between words count as they stand, so two blanks don't match one.
    return text.size() == lead.size() || text[lead.size()] == ' ' || text[lead.size()] == '\t';
}
}  // namespace

bool SavedLineHasKey(std::string_view line, std::string_view key) {
    // Goes one way only: the line must begin with the whole key. An empty key matches nothing.
    return LeadingWords(TrimBlanks(line), TrimBlanks(key));
}

void ScenarioStream::Want(const std::vector<std::string>* keys) {
    // The pointer is kept and wantedKeys are views into its strings, so the list must outlive its
    // use here and must not change without another call of Want. A null list lifts the filter; an
    // empty one lets nothing through.
    wanted = keys;
    wantedKeys.clear();
    std::fill(std::begin(wantedFirst), std::end(wantedFirst), false);
    if (!keys) return;
    for (const std::string& k : *keys)
        if (const std::string_view t = TrimBlanks(k); !t.empty()) {
            wantedKeys.push_back(t);
            // The cast keeps the index from going negative for characters above 127.
            wantedFirst[static_cast<unsigned char>(UpperAscii(t[0]))] = true;
        }
}

// Either key is the other's leading words ("TRACK" and "TRACK POINT" both
// ways). A save asks for every key it may write and writes every line it
// keeps, so the keys are trimmed once (Want), and a word whose first letter
// begins no wanted key is passed over at once.
bool ScenarioStream::Wants(std::string_view key) const {
    if (!wanted) return true;
    // A key as the saves pass it starts with its first letter.
    if (!key.empty() && key[0] != ' ' && key[0] != '\t' && !wantedFirst[static_cast<unsigned char>(UpperAscii(key[0]))])
        return false;
    const std::string_view k = TrimBlanks(key);
    // A key with blanks in front has skipped the quick test above, so its first letter is looked
    // up here.
    if (k.empty() || !wantedFirst[static_cast<unsigned char>(UpperAscii(k[0]))]) return false;
    // Both directions are needed: a module that asks for "TRACK" may go on to write "TRACK POINT",
    // so the answer must be yes when only the longer key is wanted.
    for (const std::string_view t : wantedKeys)
        if (SameStart(t, k) && (LeadingWords(t, k) || LeadingWords(k, t))) return true;
    return false;
}

void ScenarioStream::Write(std::string_view line) {
    if (!out) return;
    if (wanted) {
        // A line as the saves write it: blanks, then its first letter.
        std::size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        // Under a filter, a line of nothing but blanks is dropped.
        if (first == line.size() || !wantedFirst[static_cast<unsigned char>(UpperAscii(line[first]))]) return;
        const std::string_view l = TrimBlanks(line.substr(first));
        bool keep = false;
        // Stricter than Wants: the line must begin with a wanted key. If "TRACK POINT" is wanted,
        // Wants says yes to "TRACK", yet a line "TRACK 1" is dropped here.
        for (const std::string_view k : wantedKeys)
            if (SameStart(l, k) && LeadingWords(l, k)) {
                keep = true;
                break;
            }
        if (!keep) return;
    }
    // Strings left from an earlier save are overwritten in place, which reuses their memory.
    // Entries from written on still hold old text, so a reader has to go by the count and not by
    // the vector's size.
    if (written < out->size()) (*out)[written].assign(line);
    else out->emplace_back(line);
    ++written;
}

std::string ReadScenarioFile(const std::string& path) {
    // Binary, so the bytes arrive as they are; LoadScenarioText takes care of the '\r' itself.
    std::ifstream in(path, std::ios::binary);
    if (!in) throw HostError("cannot open scenario " + path);
    std::string text;
    char buf[65536];
    // The last read comes up short and fails, yet its bytes are there. A file of 70000 bytes gives
    // 65536 and then 4464, which only the gcount test picks up; the read after that yields 0 and
    // ends the loop.
    while (in.read(buf, sizeof buf) || in.gcount() > 0) {
        text.append(buf, static_cast<size_t>(in.gcount()));
        // Tested while reading, so an oversized file is given up soon after the limit and not
        // first taken into memory whole.
        if (text.size() > kMaxScenarioBytes)
            throw HostError(path + ": the scenario is larger than " + std::to_string(kMaxScenarioBytes >> 20) +
                            " MiB; expected a scenario file");
    }
    // Reaching the end sets eof and fail but not bad, so only a real read error throws.
    if (in.bad()) throw HostError("cannot read scenario " + path);
    return text;
}

// The full save: a fresh stream without a filter, so each line the module writes is kept. A vessel
// that is dead or has no interface gives an empty list.
std::vector<std::string> World::Impl::SavedStateLines(VesselRec* v) {
    std::vector<std::string> lines;
    if (!v || !v->alive || !v->iface) return lines;
    ScenarioStream s;
    s.out = &lines;
    Guard(v, "clbkSaveState", [&] { v->iface->clbkSaveState(&s); });
    return lines;
}

size_t World::Impl::SavedStateLines(VesselRec* v, const std::vector<std::string>& keys,
                                    std::vector<std::string>& lines) {
    // The result is the number of lines written. lines may be longer and hold older text beyond
    // that count, so the caller must stop there.
    if (!v || !v->alive || !v->iface || keys.empty()) return 0;
    ScenarioStream& s = keyedSave;  // kept: its buffers and its keys are reused
    // The keys are prepared again only when they differ from the last call's. Want has to follow
    // each change of keptKeys, because wantedKeys points into its strings.
    if (s.wanted != &s.keptKeys || s.keptKeys != keys) {
        s.keptKeys = keys;
        s.Want(&s.keptKeys);
    }
    s.out = &lines;
    s.written = 0;
    Guard(v, "clbkSaveState", [&] { v->iface->clbkSaveState(&s); });
    // Cleared so that the kept stream holds no pointer to the caller's vector; a module that
    // writes to it later is then ignored.
    s.out = nullptr;
    return s.written;
}

std::string World::Impl::SaveScenarioText() {
    std::string out;
    char buf[128];
    out += "BEGIN_ENVIRONMENT\n  SYSTEM Sol\n";
    std::snprintf(buf, sizeof buf, "  DATE %.17g\n", MJD());
    out += buf;
    out += "END_ENVIRONMENT\nBEGIN_SHIPS\n";
    // The order of the vessels is kept, and it matters on loading: the vessel listed first holds
    // its place when two are docked.
    for (auto& vp : vessels) {
        VesselRec* v = vp.get();
        if (!v->alive || !v->iface) continue;
        out += v->name + ":" + v->className + "\n";
        // The body of a block is what the module's clbkSaveState writes.
        for (const std::string& l : SavedStateLines(v)) out += l + "\n";
        out += "END\n";
    }
    out += "END_SHIPS\n";
    return out;
}

}  // namespace host
