// The stack list, the drawdown sequence, the RCS strings and their rebuild on a
// stack change.
#include <cstdio>
#include <string>

#include "Pelmarin.h"
#include "stack/rcs_allocation.h"
#include "stack/rcs_format.h"
#include "stack/rcs_parse.h"

void Pelmarin::BuildStack() {
    // Noted first: a rebuild that fails on an anomaly is not retried every frame.
    stack::JoinedVessels(*this, stackState.stackMembers);
    stackState.membersAt = stackState.stackGeneration.Now();
    stack::BuildStackList(*this, stackState.stackList);
}

bool Pelmarin::StackMembershipChanged() {
    // Nothing joined, parted, made or deleted anywhere since the members were
    // last found: a walk would find them again.
    if (stackState.stackGeneration.Unchanged(stackState.membersAt)) return false;
    const unsigned long long generation = stackState.stackGeneration.Now();
    stack::JoinedVessels(*this, stackState.joinedNow);
    if (stackState.joinedNow != stackState.stackMembers) return true;  // the rebuild notes the generation
    stackState.membersAt = generation;
    return false;
}

double Pelmarin::GetStackMass() {
    if (stackState.stackList.empty()) BuildStack();
    // Nothing deleted since the list's vessels were last found joined: every
    // record still resolves and need not be asked.
    if (stackState.stackGeneration.Unchanged(stackState.membersAt)) return stack::StackMass(stackState.stackList);
    return stack::LiveStackMass(stackState.stackList);
}

bool Pelmarin::StackHasGroundContact() {
    if (stackState.stackList.empty()) BuildStack();
    return stack::AnyGroundContact(stackState.stackList);
}

void Pelmarin::BuildDrawdownSequence() {
    // A burn's source that a stack change takes away is named with the one
    // that follows, as when the drawdown itself finds it gone.
    const bool drawing = EnginesThrusting(engines.engineState) && !stackState.drawdownSequence.empty() &&
                         stackState.drawdownSequence.front().vessel != this;
    const OBJHANDLE was = drawing ? stackState.drawdownSequence.front().handle : nullptr;
    const std::string wasName = drawing ? stackState.drawdownSequence.front().name : std::string();
    stackState.drawdownSequence = stack::BuildDrawdownList(stackState.stackList, *this);
    if (!drawing || stackState.drawdownSequence.empty()) return;
    for (const stack::DrawdownSource& s : stackState.drawdownSequence) {
        if (s.handle == was) return;
    }
    LogEvent("drawdown source " + wasName + " -> " + stackState.drawdownSequence.front().name);
}

void Pelmarin::RecomputeStack() {
    const double massBefore = stackState.stackMassAtChange > 0.0 ? stackState.stackMassAtChange : stack::LiveStackMass(stackState.stackList);
    stackState.stackMassAtChange = 0.0;
    BuildStack();
    RebaseBurnOnStackChange(massBefore);
    BuildDrawdownSequence();
    if (stackState.stackList.size() > 1) {
        if (rcs.rcsAutoRecompute) RecomputeRcs(rcs.rcsLevel);
    } else {
        ClearRcsStrings();
    }
    ApplyPendingRcsStrings();
    if (autopilot.dapStack) UpdateStackAuthority();
}

void Pelmarin::ApplyPendingRcsStrings() {
    if (rcs.pendingRcsStrings.empty()) return;
    // Taken out first: a refusal below must not leave them for the next rebuild.
    std::vector<std::string> texts;
    texts.swap(rcs.pendingRcsStrings);
    // Saved strings come back even when recomputation is manual and so no
    // string exists yet, and on a lone core, which keeps strings that a level
    // command made: the table after the load is the one that was saved.
    for (const std::string& text : texts) ParseRcsText(text.c_str(), false);
}

void Pelmarin::ClearRcsStrings() { rcs.rcsStringTable.clear(); }

void Pelmarin::RecomputeRcs(double level) {
    rcs.stackCentreOfMass = stack::BuildStackTables(stackState.stackList, rcs.stackThrusters, rcs.stackTanks);
    if (stackState.stackList.empty()) return;
    const std::vector<stack::RcsEntry> candidates = stack::RcsCandidates(rcs.stackThrusters);
    for (int role = stack::kFirstRcsRole; role <= stack::kLastRcsRole; ++role) {
        std::vector<stack::RcsEntry> string = candidates;
        const int status = rcs.rcsPrograms.Solve(role, string, rcs.stackThrusters, rcs.stackCentreOfMass, level,
                                             role >= stack::ROLE_PITCH_UP);
        rcs.rcsSolveStatus[role - stack::kFirstRcsRole] = status;
        if (!stack::RcsSolved(status)) {
            // No solution: a string kept from another stack or level would be wrong.
            rcs.rcsStringTable.erase(role);
            char line[64];
            std::snprintf(line, sizeof line, "RCS %s: no string (%s)", stack::RcsRoleCode(role),
                          stack::RcsStatusText(status));
            oapiWriteLog(line);
        } else if (!string.empty()) {
            rcs.rcsStringTable[role] = std::move(string);
        }
    }
}

int Pelmarin::ParseRcsString(const char* text) {
    const int refusal = ParseRcsText(text, true);
    if (autopilot.dapStack) UpdateStackAuthority();
    return refusal;
}

int Pelmarin::ParseRcsText(const char* text, bool requireStrings) {
    stack::RcsParseStack view;
    view.vessels.reserve(stackState.stackList.size());
    for (const stack::VesselInfo& info : stackState.stackList) {
        view.vessels.push_back({info.name, static_cast<int>(info.thrusters.size())});
    }
    view.thrusters.reserve(rcs.stackThrusters.size());
    for (const stack::StackThruster& t : rcs.stackThrusters) {
        // A departed owner has no current name; its records match nothing.
        const char* name = stack::ThrusterOwnerExists(t) ? t.vessel->GetName() : nullptr;
        view.thrusters.push_back({name != nullptr ? name : "", t.thrusterIndex});
    }
    const stack::RcsParseResult r = stack::ParseRcsText(text, view, rcs.rcsStringTable, requireStrings);
    if (r.refusal == 0) return 0;
    char code[4] = {'r', 's', static_cast<char>('0' + r.refusal), '\0'};
    oapiWriteLog(code);
    if (r.refusal == 2) oapiWriteLog(r.field.c_str());
    // The code alone tells a pilot nothing: the reason follows in words.
    oapiWriteLog((std::string(GetName()) + ": RCS string refused: " + stack::RcsRefusalText(r)).c_str());
    return r.refusal;
}

void Pelmarin::SetRcsStringsEnabled(bool on) {
    rcs.rcsStringsEnabled = on;
    if (autopilot.dapStack) UpdateStackAuthority();
}

void Pelmarin::SetRcsAutoRecompute(bool on) { rcs.rcsAutoRecompute = on; }

void Pelmarin::SetRcsLevel(double level) {
    rcs.rcsLevel = level == 0.0 ? 1000.0 : level;
    if (rcs.rcsAutoRecompute) RecomputeRcs(rcs.rcsLevel);
    if (autopilot.dapStack) UpdateStackAuthority();
}

std::vector<int> Pelmarin::RcsRolesWithoutString() const {
    std::vector<int> out;
    for (int role = stack::kFirstRcsRole; role <= stack::kLastRcsRole; ++role) {
        if (rcs.rcsStringTable.find(role) == rcs.rcsStringTable.end()) out.push_back(role);
    }
    return out;
}

void Pelmarin::DrawDownPropellant(double cur, double max) {
    stack::DrawdownDrop drop;
    stack::DrawDownStep(stackState.drawdownSequence, *this, body.mainTank, cur, max, stackState.stackGeneration,
                        stackState.joinedNow, &drop);
    if (drop.why == stack::DrawdownDrop::NONE) return;
    // The source just left the sequence; the next one, if any, starts next step.
    if (drop.why == stack::DrawdownDrop::DRY) LogEvent("drawdown source " + drop.name + " dry");
    // A source that left the stack is named with whichever comes next, the
    // vessel's own tank too; one that ran dry has its line already.
    const bool gone = drop.why != stack::DrawdownDrop::DRY;
    if (!stackState.drawdownSequence.empty() && (gone || stackState.drawdownSequence.front().vessel != this)) {
        LogEvent("drawdown source " + drop.name + " -> " + stackState.drawdownSequence.front().name);
    }
}
