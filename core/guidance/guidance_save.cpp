#include "guidance_save.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace guidance {

namespace {

constexpr const char* kStages[] = {"NONE", "PLANNING", "PLANNED", "BURNING"};
constexpr const char* kKinds[] = {"NONE", "APOAPSIS", "PERIAPSIS", "CIRCULAR"};
constexpr int kNumbers = 33;

// The numbers in the order of the line; flags and counts as 0 or 1. Read
// through (a const state, to save) or written through (to load).
template <class State, class Number>
void Gather(State& s, Number* out[kNumbers], Number* flags) {
    Number* n[kNumbers] = {&s.target.radius,  &flags[0],         &s.epochMjd,        &s.moment,
                           &s.earliestUllage, &s.propellant,     &s.law.pitch,       &s.law.pitchRate,
                           &s.law.tRef,       &s.law.tilt,       &s.ullageStart,     &s.shutdownAt,
                           &s.plannedDeltaV,  &s.impulsiveDeltaV, &s.burnTime,       &s.predicted.periapsis,
                           &s.predicted.apoapsis, &s.predicted.semiMajorAxis, &flags[1], &s.nextSolve,
                           &s.measuredDeltaV, &flags[2],         &flags[3],          &s.planFrom.t,
                           &s.planFrom.r.x,   &s.planFrom.r.y,   &s.planFrom.r.z,    &s.planFrom.v.x,
                           &s.planFrom.v.y,   &s.planFrom.v.z,   &s.planFrom.mass,   &s.planFrom.phaseEnd,
                           &s.planFrom.deltaV};
    for (int i = 0; i < kNumbers; ++i) out[i] = n[i];
}

// The word of words[0..count) that text starts with, followed by a blank; -1 for none.
int Word(const char*& text, const char* const* words, int count) {
    for (int i = 0; i < count; ++i) {
        const std::size_t n = std::strlen(words[i]);
        if (strncasecmp(text, words[i], n) == 0 && text[n] == ' ') {
            text += n + 1;
            return i;
        }
    }
    return -1;
}

}  // namespace

std::size_t SaveTextTo(const GuidanceState& s, char (&text)[kSaveTextSize]) {
    const double flags[4] = {static_cast<double>(s.target.sense), s.predicted.closed ? 1.0 : 0.0,
                             s.shutdownCommanded ? 1.0 : 0.0, s.turning ? 1.0 : 0.0};
    const double* n[kNumbers];
    Gather(s, n, flags);
    char* const end = text + sizeof text - 1;
    char* p = text;
    for (const char* word : {kStages[static_cast<int>(s.stage)], " ", kKinds[static_cast<int>(s.target.kind)]})
        for (; *word != '\0'; ++word) *p++ = *word;
    // printf's " %.17g", which std::to_chars writes exactly, at a fraction
    // of the cost (telemetry saves this line with every sample of a burn).
    for (const double* x : n) {
        if (p >= end) break;  // never: the text is at most 843 characters
        *p++ = ' ';
        p = std::to_chars(p, end, *x, std::chars_format::general, 17).ptr;
    }
    *p = '\0';
    return static_cast<std::size_t>(p - text);
}

std::string SaveText(const GuidanceState& s) {
    char text[kSaveTextSize];
    return std::string(text, SaveTextTo(s, text));
}

bool LoadText(const char* text, GuidanceState& s) {
    if (text == nullptr) return false;
    const char* p = text;
    const int stage = Word(p, kStages, 4);
    const int kind = Word(p, kKinds, 4);
    if (stage <= 0 || kind <= 0) return false;
    GuidanceState t = s;
    t.stage = static_cast<GuidanceStage>(stage);
    t.target.kind = static_cast<TargetKind>(kind);
    double flags[4] = {};
    double* n[kNumbers];
    Gather(t, n, flags);
    for (double* x : n) {
        char* end = nullptr;
        *x = std::strtod(p, &end);
        if (end == p || std::isnan(*x)) return false;
        p = end;
    }
    t.target.sense = flags[0] < 0.0 ? -1 : 1;
    t.predicted.closed = flags[1] != 0.0;
    t.shutdownCommanded = flags[2] != 0.0;
    t.turning = flags[3] != 0.0;
    t.planFrom.phase = BurnPhase::COAST;
    t.search = Simplex{};
    if (t.stage == GuidanceStage::PLANNING) RestartPlanning(t);
    s = std::move(t);
    return true;
}

}  // namespace guidance
