#include "telemetry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <sstream>

#include "script.h"
#include "text_util.h"
#include "vessel_state.h"

namespace hostsim {

namespace {

struct GroupColumn {
    THGROUP_TYPE type;
    const char* name;
};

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

// A CSV field: quoted when it holds a separator, a quote or a line break.
std::string CsvField(const std::string& s) {
    if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
    std::string out = "\"";
    for (char c : s) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

void Num(std::string& row, double v, const char* fmt = "%.10g") {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, v);
    row += ',';
    row += buf;
}

void Vec(std::string& row, const VECTOR3& v, const char* fmt = "%.10g") {
    Num(row, v.x, fmt);
    Num(row, v.y, fmt);
    Num(row, v.z, fmt);
}

// An empty field when the value does not exist (no such tank, group, orbit).
void Opt(std::string& row, const std::optional<double>& v, const char* fmt = "%.10g") {
    if (v) Num(row, *v, fmt);
    else row += ',';
}

bool SameLetters(std::string_view a, std::string_view b) { return Upper(a) == Upper(b); }

}  // namespace

std::string HeldReference(const std::vector<std::string>& lines) {
    // The executor's burn attitude owns the attitude from its turn to engines
    // off, whatever the pilot's mode; the save writes one of the others.
    if (auto b = StateValue(lines, "BURN STARTED")) return "BURN " + *b;
    if (StateValue(lines, "BURN TURNING")) return "BURN TURNING";
    // A burn to an orbit owns it from its turn on too, along a law that turns
    // with the orbit: no fixed attitude to compare with. Its line holds the
    // stage, the target's kind, then numbers of which the 23rd is the turn's flag.
    if (auto t = StateValue(lines, "TARGET_BURN")) {
        std::istringstream in(*t);
        std::string stage, kind, number;
        in >> stage >> kind;
        for (int i = 0; i < 23 && in >> number; ++i) {}
        if (stage == "BURNING" || (in && number != "0")) return "BURN GUIDED";
    }
    if (auto p = StateValue(lines, "TRACK POINT")) return "POINT " + *p;
    if (StateValue(lines, "TRACK SUN")) return "SUN";
    if (auto o = StateValue(lines, "TRACK"); o && !o->empty()) return *o;
    return "FREE";
}

std::optional<std::string> StateValue(const std::vector<std::string>& lines, const std::string& key) {
    const std::string_view k = Trim(key);
    if (k.empty()) return std::nullopt;
    for (const std::string& l : lines) {
        const std::string_view t = Trim(l);
        if (t.size() < k.size() || !SameLetters(t.substr(0, k.size()), k)) continue;
        if (t.size() > k.size() && t[k.size()] != ' ' && t[k.size()] != '\t') continue;  // a longer word
        return std::string(Trim(t.substr(k.size())));
    }
    return std::nullopt;
}

std::vector<std::string> ParseStateKeys(const std::string& list) {
    std::vector<std::string> keys;
    std::size_t at = 0;
    for (;;) {
        std::size_t comma = list.find(',', at);
        std::string_view k = Trim(std::string_view(list).substr(at, comma == std::string::npos ? std::string::npos
                                                                                                : comma - at));
        if (k.empty())
            throw InputError("--telemetry-state: empty key in '" + Printable(list) +
                             "'; expected keys separated by commas, e.g. BATTERY CHARGE,XE135");
        if (std::any_of(k.begin(), k.end(), [](char c) { return static_cast<unsigned char>(c) < 32 || c == 127; }))
            throw InputError("--telemetry-state: key '" + Printable(k) +
                             "' holds a control character; expected the words that begin a saved-state line");
        keys.emplace_back(k);
        if (comma == std::string::npos) break;
        at = comma + 1;
    }
    return keys;
}

std::string TelemetryHeader(unsigned tanks, const std::vector<std::string>& stateKeys, bool pointing) {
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
    for (const std::string& k : stateKeys) h += "," + CsvField(k);
    return h;
}

Telemetry::Telemetry(const std::string& path, const host::World& world, std::vector<std::string> stateKeys,
                     bool pointing)
    : file_(path), stateKeys_(std::move(stateKeys)), seen_(stateKeys_.size(), false), pointing_(pointing) {
    for (OBJHANDLE h : world.Vessels()) {
        if (VESSEL* v = world.Interface(h)) tanks_ = std::max(tanks_, v->GetPropellantCount());
    }
    file_.Write(TelemetryHeader(tanks_, stateKeys_, pointing_) + "\n");
}

void Telemetry::Sample(host::World& world, const std::set<OBJHANDLE>& gone) {
    std::string row;
    for (OBJHANDLE h : world.Vessels()) {
        VESSEL* v = world.Interface(h);
        if (!v || gone.count(h)) continue;
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.4f", world.SimTime());
        row = buf;
        Num(row, world.MJD(), "%.8f");
        row += ',';
        row += CsvField(v->GetName());
        row += ',';
        row += CsvField(ObjectName(v->GetGravityRef()));
        VESSELSTATUS st{};
        v->GetStatus(st);
        Vec(row, st.rpos);
        Vec(row, st.rvel);
        Num(row, v->GetAltitude());
        OrbitAltitudes alt = Altitudes(*v);
        Opt(row, alt.pe);
        Opt(row, alt.ap);
        VECTOR3 arot{}, avel{};
        v->GetGlobalOrientation(arot);
        v->GetAngularVel(avel);
        Vec(row, arot);
        Vec(row, avel);
        Num(row, v->GetMass());
        unsigned n = v->GetPropellantCount();
        for (unsigned i = 0; i < tanks_; ++i) {
            std::optional<double> m;
            if (i < n) m = v->GetPropellantMass(v->GetPropellantHandleByIndex(i));
            Opt(row, m);
        }
        for (const GroupColumn& g : kGroups) {
            std::optional<double> level;
            if (v->GetThrusterGroupHandle(g.type)) level = v->GetThrusterGroupLevel(g.type);
            Opt(row, level, "%.6g");
        }
        Num(row, v->GetDynPressure());
        Num(row, v->GetAtmPressure());
        Num(row, world.NonGravDeltaV(h));
        std::vector<std::string> lines;
        if (!stateKeys_.empty() || pointing_) lines = world.SavedStateLines(h);
        if (pointing_) {
            OBJHANDLE star = oapiGetGbodyByIndex(0);
            VECTOR3 d{};
            if (star && oapiGetObjectType(star) == OBJTP_STAR) v->GetRelativePos(star, d);
            const double n = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (n > 0) Vec(row, {-d.x / n, -d.y / n, -d.z / n}, "%.12g");
            else row += ",,,";
            row += ',';
            row += CsvField(HeldReference(lines));
        }
        if (!stateKeys_.empty()) {
            for (std::size_t i = 0; i < stateKeys_.size(); ++i) {
                row += ',';
                if (auto value = StateValue(lines, stateKeys_[i])) {
                    row += CsvField(*value);
                    seen_[i] = true;
                }
            }
        }
        row += '\n';
        file_.Write(row);
        ++rows_;
    }
}

void Telemetry::Commit() { file_.Commit(); }

std::vector<std::string> Telemetry::UnseenStateKeys() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < stateKeys_.size(); ++i)
        if (!seen_[i]) out.push_back(stateKeys_[i]);
    return out;
}

}  // namespace hostsim
