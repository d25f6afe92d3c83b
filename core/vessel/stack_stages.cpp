// The stack list, the drawdown sequence and their rebuild on a stack change.
#include "Pelmarin.h"

void Pelmarin::BuildStack() {
    // Noted first: a rebuild that fails on an anomaly is not retried every frame.
    stackMembers = stack::JoinedVessels(*this);
    stack::BuildStackList(*this, stackList);
}

bool Pelmarin::StackMembershipChanged() { return stack::JoinedVessels(*this) != stackMembers; }

double Pelmarin::GetStackMass() {
    if (stackList.empty()) BuildStack();
    return stack::LiveStackMass(stackList);
}

bool Pelmarin::StackHasGroundContact() {
    if (stackList.empty()) BuildStack();
    return stack::AnyGroundContact(stackList);
}

void Pelmarin::BuildDrawdownSequence() { drawdownSequence = stack::BuildDrawdownList(stackList, *this); }

void Pelmarin::RecomputeStack() {
    BuildStack();
    BuildDrawdownSequence();
    if (stackList.size() > 1) {
        if (rcsAutoRecompute) RecomputeRcs(rcsLevel);
    } else {
        ClearRcsStrings();
    }
}

void Pelmarin::ClearRcsStrings() { rcsStringTable.clear(); }

void Pelmarin::DrawDownPropellant(double cur, double max) {
    stack::DrawDownStep(drawdownSequence, *this, mainTank, cur, max);
}
