// The stack list, the drawdown sequence, the RCS strings and their rebuild on a
// stack change.
#include <algorithm>
#include <cstdio>
#include <string>

#include "Pelmarin.h"
#include "stack/rcs_allocation.h"
#include "stack/rcs_format.h"
#include "stack/rcs_parse.h"
#include "stages.h"

namespace pelmarin {

void BuildStack(VESSEL& host, stack::StackState& s) {
    // Noted first: a rebuild that fails on an anomaly is not retried every frame.
    stack::JoinedVessels(host, s.stackMembers);
    s.membersAt = s.stackGeneration.Now();
    stack::BuildStackList(host, s.stackList);
}

bool StackMembershipChanged(VESSEL& host, stack::StackState& s) {
    // Nothing joined, parted, made or deleted anywhere since the members were
    // last found: a walk would find them again.
    if (s.stackGeneration.Unchanged(s.membersAt)) return false;
    const unsigned long long generation = s.stackGeneration.Now();
    stack::JoinedVessels(host, s.joinedNow);
    if (s.joinedNow != s.stackMembers) return true;  // the rebuild notes the generation
    s.membersAt = generation;
    return false;
}

double StackMass(VESSEL& host, stack::StackState& s) {
    if (s.stackList.empty()) BuildStack(host, s);
    // Nothing deleted since the list's vessels were last found joined: every
    // record still resolves and need not be asked.
    if (s.stackGeneration.Unchanged(s.membersAt)) return stack::StackMass(s.stackList);
    return stack::LiveStackMass(s.stackList);
}

bool StackHasGroundContact(VESSEL& host, stack::StackState& s) {
    if (s.stackList.empty()) BuildStack(host, s);
    return stack::AnyGroundContact(s.stackList);
}

void BuildDrawdownSequence(VESSEL& host, const propulsion::Engines& e, stack::StackState& s) {
    // A burn's source that a stack change takes away is named with the one
    // that follows, as when the drawdown itself finds it gone.
    const bool drawing = EnginesThrusting(e.engineState) && !s.drawdownSequence.empty() &&
                         s.drawdownSequence.front().vessel != &host;
    const OBJHANDLE was = drawing ? s.drawdownSequence.front().handle : nullptr;
    const std::string wasName = drawing ? s.drawdownSequence.front().name : std::string();
    s.drawdownSequence = stack::BuildDrawdownList(s.stackList, host);
    if (!drawing || s.drawdownSequence.empty()) return;
    for (const stack::DrawdownSource& source : s.drawdownSequence) {
        if (source.handle == was) return;
    }
    LogEvent(host, "drawdown source " + wasName + " -> " + s.drawdownSequence.front().name);
}

void ApplyPendingRcsStrings(const VESSEL& host, const stack::StackState& s, stack::Rcs& r) {
    if (r.pendingRcsStrings.empty()) return;
    // Taken out first: a refusal below must not leave them for the next rebuild.
    std::vector<std::string> texts;
    texts.swap(r.pendingRcsStrings);
    // Saved strings come back even when recomputation is manual and so no
    // string exists yet, and on a lone core, which keeps strings that a level
    // command made: the table after the load is the one that was saved.
    for (const std::string& text : texts) ParseRcsText(host, s, r, text.c_str(), false);
}

namespace {

bool NamesOnlyStackVessels(const std::vector<stack::RcsEntry>& string, const std::vector<stack::VesselInfo>& list) {
    return std::all_of(string.begin(), string.end(), [&](const stack::RcsEntry& e) {
        return std::any_of(list.begin(), list.end(), [&](const stack::VesselInfo& info) { return info.name == e.vesselName; });
    });
}

}  // namespace

void RecomputeRcs(const stack::StackState& s, stack::Rcs& r, double level) {
    r.stackCentreOfMass = stack::BuildStackTables(s.stackList, r.stackThrusters, r.stackTanks);
    if (s.stackList.empty()) return;
    const std::vector<stack::RcsEntry> candidates = stack::RcsCandidates(r.stackThrusters);
    for (int role = stack::kFirstRcsRole; role <= stack::kLastRcsRole; ++role) {
        std::vector<stack::RcsEntry> string = candidates;
        const int status = r.rcsPrograms.Solve(role, string, r.stackThrusters, r.stackCentreOfMass, level,
                                               role >= stack::ROLE_PITCH_UP);
        r.rcsSolveStatus[role - stack::kFirstRcsRole] = status;
        if (!stack::RcsSolved(status)) {
            // No solution leaves no thruster, so the role keeps the string it
            // had, if any, while every vessel it names is still in the stack:
            // fired, it would drive a vessel that has left.
            const auto had = r.rcsStringTable.find(role);
            const std::string head = std::string("RCS ") + stack::RcsRoleCode(role) + ": ";
            const std::string why = std::string(" (") + stack::RcsStatusText(status) + ")";
            if (had == r.rcsStringTable.end()) {
                oapiWriteLog((head + "no string" + why).c_str());
            } else if (NamesOnlyStackVessels(had->second, s.stackList)) {
                oapiWriteLog((head + "no solution" + why + ", the previous string kept").c_str());
            } else {
                r.rcsStringTable.erase(had);
                oapiWriteLog((head + "no solution" + why + ", the previous string dropped: it names a vessel no longer "
                                                          "in the stack")
                                 .c_str());
            }
        } else if (!string.empty()) {
            r.rcsStringTable[role] = std::move(string);
        }
    }
}

int ParseRcsText(const VESSEL& host, const stack::StackState& s, stack::Rcs& r, const char* text,
                 bool requireStrings) {
    stack::RcsParseStack view;
    view.vessels.reserve(s.stackList.size());
    for (const stack::VesselInfo& info : s.stackList) {
        view.vessels.push_back({info.name, static_cast<int>(info.thrusters.size())});
    }
    view.thrusters.reserve(r.stackThrusters.size());
    for (const stack::StackThruster& t : r.stackThrusters) {
        // A departed owner has no current name; its records match nothing.
        const char* name = stack::ThrusterOwnerExists(t) ? t.vessel->GetName() : nullptr;
        view.thrusters.push_back({name != nullptr ? name : "", t.thrusterIndex});
    }
    const stack::RcsParseResult result = stack::ParseRcsText(text, view, r.rcsStringTable, requireStrings);
    if (result.refusal == 0) return 0;
    char code[4] = {'r', 's', static_cast<char>('0' + result.refusal), '\0'};
    oapiWriteLog(code);
    if (result.refusal == 2) oapiWriteLog(result.field.c_str());
    // The code alone tells a pilot nothing: the reason follows in words.
    oapiWriteLog((std::string(host.GetName()) + ": RCS string refused: " + stack::RcsRefusalText(result)).c_str());
    return result.refusal;
}

int ParseRcsString(VESSEL& host, const stack::StackState& s, stack::Rcs& r, attitude::Autopilot& a,
                   const char* text) {
    const int refusal = ParseRcsText(host, s, r, text, true);
    if (a.dapStack) UpdateStackAuthority(host, a, s, r);
    return refusal;
}

void SetRcsStringsEnabled(VESSEL& host, const stack::StackState& s, stack::Rcs& r, attitude::Autopilot& a, bool on) {
    r.rcsStringsEnabled = on;
    if (a.dapStack) UpdateStackAuthority(host, a, s, r);
}

void SetRcsLevel(VESSEL& host, const stack::StackState& s, stack::Rcs& r, attitude::Autopilot& a, double level) {
    r.rcsLevel = level == 0.0 ? 1000.0 : level;
    if (r.rcsAutoRecompute) RecomputeRcs(s, r, r.rcsLevel);
    if (a.dapStack) UpdateStackAuthority(host, a, s, r);
}

void DrawDownPropellant(VESSEL& host, stack::StackState& s, PROPELLANT_HANDLE mainTank, double cur, double max) {
    stack::DrawdownDrop drop;
    stack::DrawDownStep(s.drawdownSequence, host, mainTank, cur, max, s.stackGeneration, s.joinedNow, &drop);
    if (drop.why == stack::DrawdownDrop::NONE) return;
    // The source just left the sequence; the next one, if any, starts next step.
    if (drop.why == stack::DrawdownDrop::DRY) LogEvent(host, "drawdown source " + drop.name + " dry");
    // A source that left the stack is named with whichever comes next, the
    // vessel's own tank too; one that ran dry has its line already.
    const bool gone = drop.why != stack::DrawdownDrop::DRY;
    if (!s.drawdownSequence.empty() && (gone || s.drawdownSequence.front().vessel != &host)) {
        LogEvent(host, "drawdown source " + drop.name + " -> " + s.drawdownSequence.front().name);
    }
}

}  // namespace pelmarin

void Pelmarin::RecomputeStack() {
    using namespace pelmarin;
    // A dock made in another module's pre-step after ours leaves a step of burn
    // between its event and this rebuild, flown by the stack it made.
    const stack::MassAcrossChange before = stack::MassSinceChange(stackState.stackList, stackState.massesAtChange);
    stackState.massesAtChange.clear();
    BuildStack(*this, stackState);
    RebaseBurnOnStackChange(*this, engines, stackState, before);
    BuildDrawdownSequence(*this, engines, stackState);
    if (stackState.stackList.size() > 1) {
        if (rcs.rcsAutoRecompute) RecomputeRcs(stackState, rcs, rcs.rcsLevel);
    } else {
        rcs.rcsStringTable.clear();
    }
    ApplyPendingRcsStrings(*this, stackState, rcs);
    if (autopilot.dapStack) UpdateStackAuthority(*this, autopilot, stackState, rcs);
}
