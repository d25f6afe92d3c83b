#include "telemetry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>

#include "script.h"
#include "shortest_text.h"
#include "text_util.h"
#include "vessel_state.h"

namespace hostsim {

namespace {

struct GroupColumn {
    THGROUP_TYPE type;
    const char* name;
};

// Header and rows both loop over this table, so an entry added here gets its name and its value in
// the same column.
constexpr GroupColumn kGroups[] = {
    {THGROUP_MAIN, "lvl_main"},           {THGROUP_RETRO, "lvl_retro"},
    {THGROUP_HOVER, "lvl_hover"},         {THGROUP_ATT_PITCHUP, "lvl_pitchup"},
    {THGROUP_ATT_PITCHDOWN, "lvl_pitchdown"}, {THGROUP_ATT_YAWLEFT, "lvl_yawleft"},
    {THGROUP_ATT_YAWRIGHT, "lvl_yawright"}, {THGROUP_ATT_BANKLEFT, "lvl_bankleft"},
    {THGROUP_ATT_BANKRIGHT, "lvl_bankright"}, {THGROUP_ATT_RIGHT, "lvl_right"},
    {THGROUP_ATT_LEFT, "lvl_left"},       {THGROUP_ATT_UP, "lvl_up"},
    {THGROUP_ATT_DOWN, "lvl_down"},       {THGROUP_ATT_FORWARD, "lvl_forward"},
    {THGROUP_ATT_BACK, "lvl_back"},
};

// Whether a CSV field must be quoted: it holds a separator, a quote or a
// line break. (One pass: find_first_of searches the set once per character.)
bool NeedsQuotes(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; });
}

// A CSV field: quoted when it must be.
void AppendCsv(std::string& row, std::string_view s) {
    if (!NeedsQuotes(s)) {
        row += s;
        return;
    }
    row += '"';
    for (char c : s) {
        if (c == '"') row += '"';
        row += c;
    }
    row += '"';
}

std::string CsvField(const std::string& s) {
    std::string out;
    AppendCsv(out, s);
    return out;
}

// Fields of numbers, each ",<number>" in the fewest digits that read back
// as the same double, as std::to_chars writes them (fixed, or scientific
// where that is shorter). The row grows once by the most that the fields
// can take and is cut to what they took when they are done: no append per
// number. A value the row before had in the same column, in the same
// sample, takes that row's text.
class NumberFields {
public:
    static constexpr std::size_t kWidest = 1 + sizeof ShownNumber::text;  // the comma, then the number

    NumberFields(std::string& row, ShownNumber* columns, std::size_t count, long sample)
        : row_(row), column_(columns), last_(columns + count), sample_(sample) {
        const std::size_t start = row.size();
        row.resize(start + count * kWidest);
        at_ = row.data() + start;
    }
    ~NumberFields() { row_.resize(static_cast<std::size_t>(at_ - row_.data())); }
    NumberFields(const NumberFields&) = delete;
    NumberFields& operator=(const NumberFields&) = delete;

    void Num(double v) {
        if (column_ == last_) return;  // more fields than counted: never
        ShownNumber& c = *column_++;
        std::uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        *at_++ = ',';
        if (c.sample != sample_ || c.bits != bits) {
            char* end = shared::ShortestText(c.text, v);
            c.size = static_cast<unsigned char>(end - c.text);
            c.bits = bits;
            c.sample = sample_;
        }
        std::memcpy(at_, c.text, sizeof c.text);
        at_ += c.size;
    }
    void Vec(const VECTOR3& v) {
        Num(v.x);
        Num(v.y);
        Num(v.z);
    }
    // An empty field when the value does not exist (no such tank, group, orbit).
    void Opt(const std::optional<double>& v) {
        if (v) {
            Num(*v);
        } else if (column_ != last_) {
            ++column_;
            *at_++ = ',';
        }
    }

private:
    std::string& row_;
    ShownNumber* column_;
    ShownNumber* const last_;
    const long sample_;
    char* at_;
};

// The value of key in the first n lines (as StateValue), or nullopt.
std::optional<std::string_view> ValueIn(const std::string* lines, std::size_t n, std::string_view key) {
    const std::string_view k = Trim(key);
    if (k.empty()) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (host::SavedLineHasKey(lines[i], k)) return Trim(Trim(lines[i]).substr(k.size()));
    return std::nullopt;
}

// The keys of the lines HeldReference reads, in the order Held looks them up.
constexpr std::string_view kHeldKeys[] = {"BURN STARTED", "BURN TURNING", "TARGET_BURN",
                                          "TRACK POINT",  "TRACK SUN",    "TRACK"};
enum HeldKey { kBurnStarted, kBurnTurning, kTargetBurn, kTrackPoint, kTrackSun, kTrack };

// HeldReference of the lines find(HeldKey) gives the values of, as the text's
// two parts (views into the lines or constants), so that a row can take it
// without a new string.
template <class Find>
std::pair<std::string_view, std::string_view> Held(Find find) {
    // The executor's burn attitude owns the attitude from its turn to engines
    // off, whatever the pilot's mode; the save writes one of the others.
    if (auto b = find(kBurnStarted)) return {"BURN ", *b};
    if (find(kBurnTurning)) return {"BURN TURNING", {}};
    // A burn to an orbit owns it from its turn on too, along a law that turns
    // with the orbit: no fixed attitude to compare with. Its line holds the
    // stage, the target's kind, then numbers of which the 23rd is the turn's flag.
    if (auto t = find(kTargetBurn)) {
        std::string_view rest = *t, word;
        auto next = [&] {
            const std::size_t start = rest.find_first_not_of(' ');
            if (start == std::string_view::npos) return false;
            rest.remove_prefix(start);
            const std::size_t end = std::min(rest.find(' '), rest.size());
            word = rest.substr(0, end);
            rest.remove_prefix(end);
            return true;
        };
        bool burning = next() && word == "BURNING";
        bool turning = next();
        for (int i = 0; i < 23 && turning; ++i) turning = next();
        if (burning || (turning && word != "0")) return {"BURN GUIDED", {}};
    }
    if (auto p = find(kTrackPoint)) return {"POINT ", *p};
    if (find(kTrackSun)) return {"SUN", {}};
    if (auto o = find(kTrack); o && !o->empty()) return {{}, *o};
    return {"FREE", {}};
}

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

}  // namespace

std::string HeldReference(const std::vector<std::string>& lines) {
    const auto [a, b] =
        Held([&](HeldKey k) { return ValueIn(lines.data(), lines.size(), kHeldKeys[k]); });
    return std::string(a) + std::string(b);
}

std::optional<std::string> StateValue(const std::vector<std::string>& lines, const std::string& key) {
    if (auto v = ValueIn(lines.data(), lines.size(), key)) return std::string(*v);
    return std::nullopt;
}

std::vector<std::string> ParseStateKeys(const std::string& list) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    // Runs once more than there are commas, so an empty list and a trailing comma both end in the
    // empty-key fault. For "A, B" the comma is at 1, the key is A, and the next round starts at 2
    // and trims " B".
    for (;;) {
        std::size_t comma = list.find(',', at);
        std::string_view k = Trim(std::string_view(list).substr(at, comma == std::string::npos ? std::string::npos
                                                                                                : comma - at));
        if (k.empty())
            throw InputError("--telemetry-state: empty key in '" + Printable(list) +
                             "'; expected keys separated by commas, e.g. BATTERY CHARGE,XE135");
        // Without the cast, bytes from 128 up could be negative as char and be refused as control
        // characters.
        if (std::any_of(k.begin(), k.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
            throw InputError("--telemetry-state: key '" + Printable(k) +
                             "' holds a control character; expected the words that begin a saved-state line");
        keys.emplace_back(k);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return keys;
}

std::string TelemetryHeader(unsigned tanks, const std::vector<std::string>& stateKeys, bool pointing, bool power) {
    std::string h =
        "time_s,mjd,vessel,ref,rx_m,ry_m,rz_m,vx_mps,vy_mps,vz_mps,alt_m,pe_alt_m,ap_alt_m,"
        "alpha_rad,beta_rad,gamma_rad,wx_radps,wy_radps,wz_radps,mass_kg";
    for (unsigned i = 0; i < tanks; ++i) h += ",prop" + std::to_string(i) + "_kg";
    for (const GroupColumn& g : kGroups) {
        h += ',';
        h += g.name;
    }
    h += ",dynp_pa,statp_pa,nongrav_dv_mps";
    if (pointing)
        for (const char* c : kPointingColumns) h += std::string(",") + c;
    if (power)
        for (const char* c : kPowerColumns) h += std::string(",") + c;
    for (const std::string& k : stateKeys) h += "," + CsvField(k);
    return h;
}

Telemetry::Telemetry(const std::string& path, const host::World& world, std::vector<std::string> stateKeys,
                     bool pointing, bool power)
    : file_(path), stateKeys_(std::move(stateKeys)), seen_(stateKeys_.size(), false), pointing_(pointing), power_(power) {
    for (OBJHANDLE h : world.Vessels()) {
        if (VESSEL* v = world.Interface(h)) tanks_ = std::max(tanks_, v->GetPropellantCount());
    }
    savedKeys_ = stateKeys_;
    for (const std::string& k : stateKeys_) lookedUp_.emplace_back(Trim(k));
    if (pointing_) {
        // The lines HeldReference reads ("TRACK" takes every TRACK line).
        for (const char* k : {"BURN STARTED", "BURN TURNING", "TARGET_BURN", "TRACK"}) savedKeys_.push_back(k);
        for (std::string_view k : kHeldKeys) lookedUp_.emplace_back(k);
    }
    lineOf_.assign(lookedUp_.size(), -1);
    shown_.resize(40 + tanks_);  // the standard columns', the Sun's and the power's
    file_.Write(TelemetryHeader(tanks_, stateKeys_, pointing_, power_) + "\n");
}

void Telemetry::FindKeys(std::size_t lines) {
    std::fill(lineOf_.begin(), lineOf_.end(), -1);
    for (std::size_t i = 0; i < lines; ++i) {
        // The line's first two letters pass over most keys at once.
        const std::string& line = lines_[i];
        std::size_t first = 0;
        while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
        const std::string_view words = std::string_view(line).substr(first);
        if (words.empty()) continue;
        for (std::size_t k = 0; k < lookedUp_.size(); ++k) {
            const std::string& key = lookedUp_[k];
            if (lineOf_[k] >= 0 || key.empty() || key.size() > words.size() ||
                UpperAscii(key[0]) != UpperAscii(words[0]) ||
                (key.size() > 1 && UpperAscii(key[1]) != UpperAscii(words[1])))
                continue;
            if (host::SavedLineHasKey(line, key)) lineOf_[k] = static_cast<int>(i);
        }
    }
}

std::optional<std::string_view> Telemetry::Found(std::size_t k) const {
    if (lineOf_[k] < 0) return std::nullopt;
    return Trim(Trim(lines_[static_cast<std::size_t>(lineOf_[k])]).substr(lookedUp_[k].size()));
}

void Telemetry::Sample(host::World& world, const std::set<OBJHANDLE>& gone) {
    std::string& row = row_;
    world.Vessels(vessels_);
    ++samples_;
    // Every row of a sample starts with the same time and date.
    char when[64];
    char* at = shared::ShortestText(when, world.SimTime());
    *at++ = ',';
    at = shared::ShortestText(at, world.MJD());
    const std::string_view whenText(when, static_cast<std::size_t>(at - when));
    OBJHANDLE star = pointing_ ? oapiGetGbodyByIndex(0) : nullptr;
    if (star && oapiGetObjectType(star) != OBJTP_STAR) star = nullptr;
    for (OBJHANDLE h : vessels_) {
        VESSEL* v = world.Interface(h);
        if (!v || gone.count(h)) continue;
        row.assign(whenText);
        row += ',';
        AppendCsv(row, v->GetName());
        row += ',';
        // A body keeps its name: it is looked up again only when the reference changes.
        if (const OBJHANDLE ref = v->GetGravityRef(); ref != refShown_) {
            refShown_ = ref;
            refText_.clear();
            AppendCsv(refText_, ObjectName(ref));
        }
        row += refText_;
        VESSELSTATUS st{};
        v->GetStatus(st);
        {
            NumberFields f(row, shown_.data(), 34 + tanks_, samples_);
            f.Vec(st.rpos);
            f.Vec(st.rvel);
            const double altitude = v->GetAltitude();
            f.Num(altitude);
            OrbitAltitudes alt = Altitudes(world, st, altitude);
            f.Opt(alt.pe);
            f.Opt(alt.ap);
            f.Vec(st.arot);  // as GetGlobalOrientation gives it
            f.Vec(st.vrot);  // as GetAngularVel

            f.Num(v->GetMass());
            unsigned n = v->GetPropellantCount();
            for (unsigned i = 0; i < tanks_; ++i) {
                std::optional<double> m;
                if (i < n) m = v->GetPropellantMass(v->GetPropellantHandleByIndex(i));
                f.Opt(m);
            }
            for (const GroupColumn& g : kGroups) {
                std::optional<double> level;
                if (THGROUP_HANDLE group = v->GetThrusterGroupHandle(g.type)) level = v->GetThrusterGroupLevel(group);
                f.Opt(level);
            }
            f.Num(v->GetDynPressure());
            f.Num(v->GetAtmPressure());
            f.Num(world.NonGravDeltaV(h));
        }
        // Only the lines of the keys asked for are saved (and, by a module
        // that asks the host which lines it keeps, formatted).
        const std::size_t lines = savedKeys_.empty() ? 0 : world.SavedStateLines(h, savedKeys_, lines_);
        FindKeys(lines);
        if (pointing_) {
            VECTOR3 d{};
            if (star) v->GetRelativePos(star, d);
            const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len > 0) {
                NumberFields(row, shown_.data() + 34 + tanks_, 3, samples_).Vec({-d.x / len, -d.y / len, -d.z / len});
            } else {
                row += ",,,";
            }
            row += ',';
            const auto [held, value] = Held([&](HeldKey k) { return Found(stateKeys_.size() + k); });
            if (!NeedsQuotes(held) && !NeedsQuotes(value)) {
                row += held;
                row += value;
            } else {
                AppendCsv(row, std::string(held) + std::string(value));
            }
        }
        if (power_) {
            if (auto p = world.VesselPower(h)) {
                NumberFields f(row, shown_.data() + 37 + tanks_, 3, samples_);
                f.Num(p->array);
                f.Num(p->bus);
                f.Num(p->battery);
            } else {
                row += ",,,";
            }
        }
        for (std::size_t i = 0; i < stateKeys_.size(); ++i) {
            row += ',';
            if (auto value = Found(i)) {
                AppendCsv(row, *value);
                seen_[i] = true;
            }
        }
        row += '\n';
        file_.Write(row);
        ++rows_;
    }
}

void Telemetry::Commit() { file_.Commit(); }

// Meaningful after the last Sample; before the first one, every key is returned.
std::vector<std::string> Telemetry::UnseenStateKeys() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < stateKeys_.size(); ++i)
        if (!seen_[i]) out.push_back(stateKeys_[i]);
    return out;
}

}  // namespace hostsim
