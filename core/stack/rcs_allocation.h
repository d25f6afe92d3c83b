// Stack-wide RCS allocation: the stack's thrusters and tanks in the core's
// frame, and for each role the cheapest set of thruster levels that gives the
// wanted torque (rotations) or the wanted force with no torque (translations),
// found by a linear program.
#pragma once

#include <memory>
#include <vector>

#include "hostapi.h"
#include "rcs_types.h"
#include "stack_model.h"

struct _lprec;  // lp_solve's model; its header stays out of the vessel's

namespace stack {

constexpr int kFirstRcsRole = ROLE_FORWARD;    // 4
constexpr int kLastRcsRole = ROLE_BANK_RIGHT;  // 15
// Status of a role that no program was solved for.
constexpr int kRcsNotSolved = -100;

// Fills thrusters and tanks from list (the core first) and returns the stack's
// centre of mass, all in the core's frame. Records whose vessel no longer
// exists are left out. With an empty list both tables are emptied and the
// centre of mass is the origin.
VECTOR3 BuildStackTables(const std::vector<VesselInfo>& list, std::vector<StackThruster>& thrusters,
                         std::vector<StackTank>& tanks);

// True when className begins with "Brantovelmisar", ignoring case; false for
// a null name.
bool IsInlineTankClass(const char* className);

// True while t's owner still exists (its handle resolves to the stored interface).
bool ThrusterOwnerExists(const StackThruster& t);

// Candidates of every role: the thrusters with some role but none of main,
// retro or hover, not on an inline tank, each as an entry with its owner's
// current name, its index and its stack index (level 0).
std::vector<RcsEntry> RcsCandidates(const std::vector<StackThruster>& thrusters);

// Target of role (4..15) at level: (force, torque) with one non-zero
// component; rotation roles are 10..15.
void RcsTarget(int role, double level, VECTOR3& force, VECTOR3& torque);

// Frees an lp_solve model.
struct LpDeleter {
    void operator()(_lprec* lp) const;
};
using LpModel = std::unique_ptr<_lprec, LpDeleter>;

// The programs of the twelve roles, kept from one recomputation to the next.
// The six rotations share their matrix (each candidate's torque) and their
// objective (each candidate's flow), and so do the six translations (torque
// and force): a role differs from the others of its kind only in its target.
// So one model of each kind is kept and solved again with the role's target,
// from the all-slack basis a fresh model starts from, not from the last
// optimum: these programs often have several optimal vertices, and the
// strings must not depend on what was solved before. lp_solve fixes a model's
// scaling at its first solve, and a model scaled for other numbers pivots
// differently; so when a kind's matrix or objective differs in any bit from
// its kept model's (the centre of mass moved, a member came or went, the
// candidates changed), that model is built afresh. Either way the solution
// is, to the bit, a fresh build's.
class RcsPrograms {
public:
    // Solves role's program on candidates in place: each keeps its level of
    // the solution, limited to 0..1, and candidates at zero are removed. com is
    // the stack's centre of mass; each candidate's thruster is
    // thrusters[stackIndex]. Returns lp_solve's status; when it is neither
    // OPTIMAL nor SUBOPTIMAL the candidates are emptied (there is no solution
    // to keep). Raises (after logging) "Cannot create LP record", "Cannot
    // allocate memory for value row", "Cannot add constraint", "Cannot set
    // objective function", "Cannot set constraint target" or "Cannot read
    // solution"; a model that failed is freed.
    int Solve(int role, std::vector<RcsEntry>& candidates, const std::vector<StackThruster>& thrusters,
              const VECTOR3& com, double level, bool rotation);

private:
    struct Kept {
        LpModel lp;
        std::vector<double> columns;  // what lp was built from: per candidate its flow, then its rows
    };
    Kept rotation_, translation_;
    std::vector<double> columns_;  // the program being solved, before it is compared with the kept one
};

// RcsPrograms::Solve on a program built for this call alone.
int SolveRcsString(int role, std::vector<RcsEntry>& candidates, const std::vector<StackThruster>& thrusters,
                   const VECTOR3& com, double level, bool rotation);

// True for the statuses whose variables are a solution.
bool RcsSolved(int status);

// lp_solve's name of a status ("OPTIMAL", "INFEASIBLE", ...), "NOT SOLVED"
// for kRcsNotSolved, "UNKNOWN" for anything else.
const char* RcsStatusText(int status);

// Net force and torque about com (both in the core's frame, torque by the
// right-handed cross product as the programs use it) of string fired at full
// level; entries whose stack index is outside thrusters are skipped.
void RcsStringEffect(const std::vector<RcsEntry>& string, const std::vector<StackThruster>& thrusters,
                     const VECTOR3& com, VECTOR3& force, VECTOR3& torque);

// Propellant flow of string at full level [kg/s]: the programs' objective.
double RcsStringCost(const std::vector<RcsEntry>& string, const std::vector<StackThruster>& thrusters);

}  // namespace stack
