// The stack list, the drawdown sequence and their rebuild on a stack change.
#include "Pelmarin.h"

void Pelmarin::BuildStack() { stack::BuildStackList(*this, stackList); }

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
