#include "telemetry.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>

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
void AppendCsv(std::string& row, std::string_view s) {
    if (s.find_first_of(",\"\r\n") == std::string_view::npos) {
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

// How a column's numbers are written: the printf forms %.10g, %.6g, %.12g,
// %.4f and %.8f, by std::to_chars, which writes exactly what they write.
// A whole number below wholeBelow is written as the integer it is (with the
// fixed forms' zeros after the point), which is what those forms write for
// it, at a fraction of the cost: most levels and many figures are 0.
struct Form {
    std::chars_format format;
    int precision;
    double wholeBelow;
};
constexpr Form kG10{std::chars_format::general, 10, 1e10}, kG6{std::chars_format::general, 6, 1e6},
    kG12{std::chars_format::general, 12, 1e12}, kF4{std::chars_format::fixed, 4, 1e15},
    kF8{std::chars_format::fixed, 8, 1e15};

// The number's text at buf; returns its end.
char* Write(char* buf, char* end, double v, Form f) {
    if (std::fabs(v) < f.wholeBelow && v == std::trunc(v) && !(v == 0.0 && std::signbit(v))) {
        char* p = std::to_chars(buf, end, static_cast<long long>(v)).ptr;
        if (f.format == std::chars_format::fixed) {
            *p++ = '.';
            for (int i = 0; i < f.precision; ++i) *p++ = '0';
        }
        return p;
    }
    const auto r = std::to_chars(buf, end, v, f.format, f.precision);
    return r.ec == std::errc() ? r.ptr : buf;
}

void Put(std::string& row, double v, Form f) {
    char buf[64];
    row.append(buf, static_cast<std::size_t>(Write(buf, buf + sizeof buf, v, f) - buf));
}

// ",<number>", in one append.
void Num(std::string& row, double v, Form f = kG10) {
    char buf[64];
    buf[0] = ',';
    row.append(buf, static_cast<std::size_t>(Write(buf + 1, buf + sizeof buf, v, f) - buf));
}

void Vec(std::string& row, const VECTOR3& v, Form f = kG10) {
    Num(row, v.x, f);
    Num(row, v.y, f);
    Num(row, v.z, f);
}

// An empty field when the value does not exist (no such tank, group, orbit).
void Opt(std::string& row, const std::optional<double>& v, Form f = kG10) {
    if (v) Num(row, *v, f);
    else row += ',';
}

// The value of key in the first n lines (as StateValue), or nullopt.
std::optional<std::string_view> ValueIn(const std::string* lines, std::size_t n, std::string_view key) {
    const std::string_view k = Trim(key);
    if (k.empty()) return std::nullopt;
    for (std::size_t i = 0; i < n; ++i)
        if (host::SavedLineHasKey(lines[i], k)) return Trim(Trim(lines[i]).substr(k.size()));
    return std::nullopt;
}

// HeldReference of the first n lines, as the text's two parts (views into
// the lines or constants), so that a row can take it without a new string.
std::pair<std::string_view, std::string_view> HeldIn(const std::string* lines, std::size_t n) {
    // The executor's burn attitude owns the attitude from its turn to engines
    // off, whatever the pilot's mode; the save writes one of the others.
    if (auto b = ValueIn(lines, n, "BURN STARTED")) return {"BURN ", *b};
    if (ValueIn(lines, n, "BURN TURNING")) return {"BURN TURNING", {}};
    // A burn to an orbit owns it from its turn on too, along a law that turns
    // with the orbit: no fixed attitude to compare with. Its line holds the
    // stage, the target's kind, then numbers of which the 23rd is the turn's flag.
    if (auto t = ValueIn(lines, n, "TARGET_BURN")) {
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
    if (auto p = ValueIn(lines, n, "TRACK POINT")) return {"POINT ", *p};
    if (ValueIn(lines, n, "TRACK SUN")) return {"SUN", {}};
    if (auto o = ValueIn(lines, n, "TRACK"); o && !o->empty()) return {{}, *o};
    return {"FREE", {}};
}

}  // namespace

std::string HeldReference(const std::vector<std::string>& lines) {
    const auto [a, b] = HeldIn(lines.data(), lines.size());
    return std::string(a) + std::string(b);
}

std::optional<std::string> StateValue(const std::vector<std::string>& lines, const std::string& key) {
    if (auto v = ValueIn(lines.data(), lines.size(), key)) return std::string(*v);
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
    if (pointing_) {
        // The lines HeldReference reads ("TRACK" takes every TRACK line).
        for (const char* k : {"BURN STARTED", "BURN TURNING", "TARGET_BURN", "TRACK"}) savedKeys_.push_back(k);
    }
    file_.Write(TelemetryHeader(tanks_, stateKeys_, pointing_, power_) + "\n");
}

void Telemetry::Sample(host::World& world, const std::set<OBJHANDLE>& gone) {
    std::string& row = row_;
    world.Vessels(vessels_);
    for (OBJHANDLE h : vessels_) {
        VESSEL* v = world.Interface(h);
        if (!v || gone.count(h)) continue;
        row.clear();
        Put(row, world.SimTime(), kF4);
        Num(row, world.MJD(), kF8);
        row += ',';
        AppendCsv(row, v->GetName());
        row += ',';
        AppendCsv(row, ObjectName(v->GetGravityRef()));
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
            Opt(row, level, kG6);
        }
        Num(row, v->GetDynPressure());
        Num(row, v->GetAtmPressure());
        Num(row, world.NonGravDeltaV(h));
        // Only the lines of the keys asked for are saved (and, by a module
        // that asks the host which lines it keeps, formatted).
        const std::size_t lines = savedKeys_.empty() ? 0 : world.SavedStateLines(h, savedKeys_, lines_);
        if (pointing_) {
            OBJHANDLE star = oapiGetGbodyByIndex(0);
            VECTOR3 d{};
            if (star && oapiGetObjectType(star) == OBJTP_STAR) v->GetRelativePos(star, d);
            const double len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            if (len > 0) Vec(row, {-d.x / len, -d.y / len, -d.z / len}, kG12);
            else row += ",,,";
            row += ',';
            const auto [held, value] = HeldIn(lines_.data(), lines);
            if ((held.find_first_of(",\"\r\n") == std::string_view::npos) &&
                (value.find_first_of(",\"\r\n") == std::string_view::npos)) {
                row += held;
                row += value;
            } else {
                AppendCsv(row, std::string(held) + std::string(value));
            }
        }
        if (power_) {
            if (auto p = world.VesselPower(h)) {
                Num(row, p->array);
                Num(row, p->bus);
                Num(row, p->battery);
            } else {
                row += ",,,";
            }
        }
        for (std::size_t i = 0; i < stateKeys_.size(); ++i) {
            row += ',';
            if (auto value = ValueIn(lines_.data(), lines, stateKeys_[i])) {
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

std::vector<std::string> Telemetry::UnseenStateKeys() const {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < stateKeys_.size(); ++i)
        if (!seen_[i]) out.push_back(stateKeys_[i]);
    return out;
}

}  // namespace hostsim
