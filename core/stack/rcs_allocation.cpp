/*
 * Works out which thrusters of a joined stack to fire, and how hard, for a wanted push or turn.
 * BuildStackTables brings the vessels' thrusters into the root's frame, RcsCandidates picks the
 * eligible ones, and RcsPrograms::Solve turns them into a linear program and leaves those that
 * fire with their levels. RcsStringEffect and RcsStringCost evaluate such a string afterwards. The
 * thruster table, centre of mass and candidates have to belong together, because entries refer to
 * thrusters by position in the table and torques are taken about that centre.
 */
#include "rcs_allocation.h"

#include <cfloat>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <stdexcept>
#include <strings.h>
#include <unordered_map>

#include "lp_lib.h"
#include "math/vector_ops.h"

namespace stack {
namespace {

// Writes text to the host log and abandons the recomputation with it.
[[noreturn]] void Fail(const char* text) {
    oapiWriteLog(text);
    throw std::runtime_error(text);
}

// Right-handed cross product, as the programs are written: the host applies
// the torque F x r, so a thruster's program torque r x F is the negative of
// what the host applies, and the role targets are signed to match.
VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) { return pmath::Cross(a, b); }

double Component(const VECTOR3& v, int axis) { return axis == 0 ? v.x : (axis == 1 ? v.y : v.z); }

}  // namespace

VECTOR3 BuildStackTables(const std::vector<VesselInfo>& list, std::vector<StackThruster>& thrusters,
                         std::vector<StackTank>& tanks) {
    thrusters.clear();
    tanks.clear();
    VECTOR3 com{0, 0, 0};
    // The first vessel supplies the frame for everything below, so without it there is nothing to
    // express positions in and both tables stay empty.
    if (list.empty() || !RecordResolves(list[0])) return com;

    VESSEL& root = *list[0].vessel;
    MATRIX3 r0;
    root.GetRotationMatrix(r0);
    // A vessel deleted since the last rebuild is left out: its interface is gone.
    double total = 0.0;
    for (const VesselInfo& info : list) {
        if (RecordResolves(info)) total += info.vessel->GetMass();
    }

    for (const VesselInfo& info : list) {
        if (!RecordResolves(info)) continue;
        VESSEL& v = *info.vessel;
        VECTOR3 globalPos, p;
        v.GetGlobalPos(globalPos);
        root.Global2Local(globalPos, p);
        // A mean weighted by mass, which is why the total is summed in a pass of its own: masses
        // 30 and 10 at z 0 and 8 give 0 * 0.75 + 8 * 0.25 = 2. With no mass at all the centre
        // stays at the origin.
        if (total > 0.0) com = com + p * (v.GetMass() / total);

        // A record numbers its tanks from 0 within its vessel; this offset turns that into a place
        // in the stack-wide table. After three earlier tanks, a thruster's tank 1 becomes entry 4.
        const int firstTank = static_cast<int>(tanks.size());
        for (std::size_t j = 0; j < info.tanks.size(); ++j) {
            const TankInfo& t = info.tanks[j];
            StackTank st;
            st.vessel = info.vessel;
            st.handle = info.handle;
            st.tankIndex = static_cast<int>(j);
            st.mass = t.mass;
            st.maxMass = t.maxMass;
            st.efficiency = t.efficiency;
            st.workValue = t.workValue;
            st.costWeight = t.costWeight;
            tanks.push_back(st);
        }

        MATRIX3 rv;
        v.GetRotationMatrix(rv);
        for (std::size_t k = 0; k < info.thrusters.size(); ++k) {
            const ThrusterInfo& t = info.thrusters[k];
            StackThruster st;
            st.vessel = info.vessel;
            st.handle = info.handle;
            st.thrusterIndex = static_cast<int>(k);
            VECTOR3 g;
            v.Local2Global(t.ref, g);
            root.Global2Local(g, st.position);
            // A direction is only turned, never shifted: rv takes it to the global frame and the
            // transpose of r0, which is its inverse, into the root's. The position also needs the
            // vessels' offsets, hence the local-to-global route above.
            st.direction = pmath::TransposeMul(r0, pmath::Mul(rv, t.dir));
            st.maxThrustVac = t.maxThrustVac;
            st.maxThrustRef = t.maxThrustRef;
            st.ispVac = t.ispVac;
            st.ispRef = t.ispRef;
            st.massFlowVac = t.massFlowVac;
            st.massFlowRef = t.massFlowRef;
            const bool hasTank = t.tankIndex >= 0 && static_cast<std::size_t>(t.tankIndex) < info.tanks.size();
            st.tank = hasTank ? firstTank + t.tankIndex : -1;
            // The vessel's tanks were added before its thrusters, so this look-up is in range. A
            // thruster without a valid tank gets index -1 and the neutral weight 1.
            st.costWeight = hasTank ? tanks[st.tank].costWeight : 1.0;
            st.roles = t.roles;
            thrusters.push_back(std::move(st));
        }
    }
    return com;
}

bool IsInlineTankClass(const char* className) {
    return className != nullptr && strncasecmp(className, "Brantovelmisar", 14) == 0;
}

bool ThrusterOwnerExists(const StackThruster& t) {
    return t.vessel != nullptr && t.handle != nullptr && oapiGetVesselInterface(t.handle) == t.vessel;
}

std::vector<RcsEntry> RcsCandidates(const std::vector<StackThruster>& thrusters) {
    std::vector<RcsEntry> out;
    // One look-up of the class and name per vessel, not per thruster.
    std::unordered_map<const VESSEL*, bool> inlineTank;
    for (std::size_t i = 0; i < thrusters.size(); ++i) {
        const StackThruster& t = thrusters[i];
        if (t.roles.empty() || t.roles.count(ROLE_MAIN) || t.roles.count(ROLE_RETRO) || t.roles.count(ROLE_HOVER))
            continue;
        // The class and name are read through the interface below, so the owner has to exist
        // first.
        if (!ThrusterOwnerExists(t)) continue;
        auto it = inlineTank.find(t.vessel);
        if (it == inlineTank.end()) it = inlineTank.emplace(t.vessel, IsInlineTankClass(t.vessel->GetClassNameA())).first;
        if (it->second) continue;
        RcsEntry e;
        const char* name = t.vessel->GetName();
        e.vesselName = name != nullptr ? name : "";
        e.thrusterIndex = t.thrusterIndex;
        // This is a position in the given table, so the entry is meaningful only with that table;
        // a rebuild in another order would make it point at another thruster.
        e.stackIndex = static_cast<int>(i);
        e.level = 0.0;
        out.push_back(std::move(e));
    }
    return out;
}

void RcsTarget(int role, double level, VECTOR3& force, VECTOR3& torque) {
    force = {0, 0, 0};
    torque = {0, 0, 0};
    switch (role) {
        case ROLE_FORWARD: force.z = level; break;
        case ROLE_BACK: force.z = -level; break;
        case ROLE_UP: force.y = level; break;
        case ROLE_DOWN: force.y = -level; break;
        case ROLE_LEFT: force.x = -level; break;
        case ROLE_RIGHT: force.x = level; break;
        // The torque signs follow r x F. A thruster 5 ahead on z that pushes along +y with force F
        // has torque.x = 0 * 0 - 5 * F = -5F, and so helps to pitch up.
        case ROLE_PITCH_UP: torque.x = -level; break;
        case ROLE_PITCH_DOWN: torque.x = level; break;
        case ROLE_YAW_LEFT: torque.y = -level; break;
        case ROLE_YAW_RIGHT: torque.y = level; break;
        case ROLE_BANK_LEFT: torque.z = level; break;
        case ROLE_BANK_RIGHT: torque.z = -level; break;
        default: break;
    }
}

namespace {

// One role's program as it goes into lp_solve, into columns: per candidate
// its flow, then its entries in the rows (program torque, and for translations
// force, at full thrust), each candidate 1 + rows values.
void ProgramColumns(const std::vector<RcsEntry>& candidates, const std::vector<StackThruster>& thrusters,
                    const VECTOR3& com, int rows, std::vector<double>& columns) {
    // Candidate i starts at i * stride. A translation has stride 7, so the force.x of candidate 2
    // is at 2 * 7 + 4 = 18.
    const std::size_t stride = static_cast<std::size_t>(1 + rows);
    columns.resize(candidates.size() * stride);
    double* c = columns.data();
    for (const RcsEntry& e : candidates) {
        // A bad stack index throws here, a negative one too, since the cast makes it huge.
        const StackThruster& t = thrusters.at(static_cast<std::size_t>(e.stackIndex));
        const VECTOR3 force = t.direction * t.maxThrustVac;
        const VECTOR3 torque = Cross(t.position - com, force);
        c[0] = t.massFlowVac * t.costWeight;
        c[1] = torque.x;
        c[2] = torque.y;
        c[3] = torque.z;
        if (rows == 6) {
            c[4] = force.x;
            c[5] = force.y;
            c[6] = force.z;
        }
        c += stride;
    }
}

// Equal in every bit: a value that differs only in its last bit, or a zero
// in its sign, scales and pivots as a different program.
bool SameBits(const std::vector<double>& a, const std::vector<double>& b) {
    // The size test comes first so that memcmp never reads past the shorter vector, and the empty
    // test keeps a null data pointer from it.
    return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// The model of rows x n columns from columns, minimising the flow, each
// column bounded to 0..1, row r's target target[r].
LpModel BuildProgram(const std::vector<double>& columns, int rows, int n, const double* target) {
    LpModel lp(make_lp(0, n));
    if (!lp) Fail("Cannot create LP record");

    std::unique_ptr<double[]> row(new (std::nothrow) double[static_cast<std::size_t>(n) + 1]);
    if (!row) Fail("Cannot allocate memory for value row");
    // lp_solve counts columns from 1, so the array has n + 1 values and element 0 belongs to no
    // candidate.
    row[0] = 0.0;
    const int stride = 1 + rows;

    // No column names: nothing reads them back, and they cost a third of
    // the program's construction.
    set_add_rowmode(lp.get(), TRUE);
    for (int r = 0; r < rows; ++r) {
        // Storage runs by candidate but constraints are added by row, so this gathers value r of
        // each candidate, past its leading flow. With 3 rows, candidate 2 and r 1 it reads index 2
        // * 4 + 1 + 1 = 10.
        for (int i = 0; i < n; ++i) row[i + 1] = columns[static_cast<std::size_t>(i * stride + 1 + r)];
        if (!add_constraint(lp.get(), row.get(), EQ, target[r])) Fail("Cannot add constraint");
    }
    for (int j = 1; j <= n; ++j) {
        set_lowbo(lp.get(), j, 0.0);
        set_upbo(lp.get(), j, 1.0);
    }
    set_add_rowmode(lp.get(), FALSE);

    for (int i = 0; i < n; ++i) row[i + 1] = columns[static_cast<std::size_t>(i * stride)];
    if (!set_obj_fnex(lp.get(), n, row.get(), nullptr)) Fail("Cannot set objective function");
    set_minim(lp.get());

    // lp_solve's own reports would go to the standard output of the host.
    set_verbose(lp.get(), NEUTRAL);
    return lp;
}

}  // namespace

// Defined here because delete_lp comes from lp_lib.h, while the header only declares the struct.
// The unique_ptr does not call it for a null model.
void LpDeleter::operator()(_lprec* lp) const { delete_lp(lp); }

// The rotation flag must agree with role: true for 10 to 15, false for 4 to 9. It selects the row
// count, the kept model and which target vector is read, so a mismatch would read the vector that
// RcsTarget left at zero.
int RcsPrograms::Solve(int role, std::vector<RcsEntry>& candidates, const std::vector<StackThruster>& thrusters,
                       const VECTOR3& com, double level, bool rotation) {
    const int n = static_cast<int>(candidates.size());
    const int rows = rotation ? 3 : 6;
    ProgramColumns(candidates, thrusters, com, rows, columns_);

    VECTOR3 targetForce, targetTorque;
    RcsTarget(role, level, targetForce, targetTorque);
    double target[6] = {0, 0, 0, 0, 0, 0};
    for (int axis = 0; axis < 3; ++axis) {
        // In a translation the three torque rows keep their zero, which demands a push without a
        // turn: ROLE_UP at level L gives 0, 0, 0, 0, L, 0.
        if (rotation) target[axis] = Component(targetTorque, axis);
        else target[3 + axis] = Component(targetForce, axis);
    }

    Kept& kept = rotation ? rotation_ : translation_;
    if (kept.lp && SameBits(kept.columns, columns_)) {
        for (int r = 0; r < rows; ++r) {
            // Row 0 of an lp_solve model is the objective, so constraint r is row r + 1. If one
            // target fails, earlier ones have already changed; the model is freed before Fail
            // throws and the next call builds a new one.
            if (!set_rh(kept.lp.get(), r + 1, target[r])) {
                kept.lp.reset();
                Fail("Cannot set constraint target");
            }
        }
        default_basis(kept.lp.get());
    } else {
        kept.lp = BuildProgram(columns_, rows, n, target);
        // The columns change hands only after BuildProgram has succeeded. If it throws, the old
        // model still sits beside the columns it was built from. The swapped-out values are
        // overwritten by the next ProgramColumns.
        kept.columns.swap(columns_);
    }
    lprec* lp = kept.lp.get();

    const int status = solve(lp);
    std::size_t remaining = 0;
    if (RcsSolved(status)) {
        // This will point into the model's own memory, so the levels must be copied out before the
        // model is reset or solved again.
        REAL* x = nullptr;
        if (!get_ptr_variables(lp, &x)) {
            kept.lp.reset();
            Fail("Cannot read solution");
        }
        // Rounding in the solver can leave a value just outside its bounds: -1e-12 becomes 0 and 1
        // + 1e-12 becomes 1.
        for (int i = 0; i < n; ++i) candidates[i].level = x[i] <= 0.0 ? 0.0 : (x[i] >= 1.0 ? 1.0 : x[i]);
        // Packs the firing candidates to the front in their old order. Levels 0, 0.4, 0, 1 move
        // candidates 1 and 3 into slots 0 and 1 and leave remaining at 2. A level below
        // DBL_EPSILON counts as zero.
        for (std::size_t i = 0; i < candidates.size(); ++i) {
            if (candidates[i].level - 0.0 < DBL_EPSILON) continue;
            if (remaining != i) candidates[remaining] = std::move(candidates[i]);  // never onto itself: that empties the name
            ++remaining;
        }
    }
    // Without a solution remaining is still 0, so this empties the list.
    candidates.resize(remaining);
    // These two outcomes are known to leave nothing behind that the next solve
    // would see; after any other the next one builds afresh.
    if (status != OPTIMAL && status != INFEASIBLE) kept.lp.reset();
    return status;
}

int SolveRcsString(int role, std::vector<RcsEntry>& candidates, const std::vector<StackThruster>& thrusters,
                   const VECTOR3& com, double level, bool rotation) {
    RcsPrograms once;
    return once.Solve(role, candidates, thrusters, com, level, rotation);
}

// A suboptimal result still satisfies the constraints, though it may not be the cheapest.
bool RcsSolved(int status) { return status == OPTIMAL || status == SUBOPTIMAL; }

const char* RcsStatusText(int status) {
    switch (status) {
        case kRcsNotSolved: return "NOT SOLVED";
        case NOBFP: return "NOBFP";
        case NOMEMORY: return "NOMEMORY";
        case NOTRUN: return "NOTRUN";
        case OPTIMAL: return "OPTIMAL";
        case SUBOPTIMAL: return "SUBOPTIMAL";
        case INFEASIBLE: return "INFEASIBLE";
        case UNBOUNDED: return "UNBOUNDED";
        case DEGENERATE: return "DEGENERATE";
        case NUMFAILURE: return "NUMFAILURE";
        case USERABORT: return "USERABORT";
        case TIMEOUT: return "TIMEOUT";
        case PRESOLVED: return "PRESOLVED";
        case ACCURACYERROR: return "ACCURACYERROR";
        default: return "UNKNOWN";
    }
}

void RcsStringEffect(const std::vector<RcsEntry>& string, const std::vector<StackThruster>& thrusters,
                     const VECTOR3& com, VECTOR3& force, VECTOR3& torque) {
    force = {0, 0, 0};
    torque = {0, 0, 0};
    for (const RcsEntry& e : string) {
        // An index of -1 marks an entry for which ParseRcsText found no thruster; it contributes
        // nothing here, whereas ProgramColumns would throw on it.
        if (e.stackIndex < 0 || static_cast<std::size_t>(e.stackIndex) >= thrusters.size()) continue;
        const StackThruster& t = thrusters[static_cast<std::size_t>(e.stackIndex)];
        const VECTOR3 f = t.direction * (t.maxThrustVac * e.level);
        force = force + f;
        torque = torque + Cross(t.position - com, f);
    }
}

double RcsStringCost(const std::vector<RcsEntry>& string, const std::vector<StackThruster>& thrusters) {
    double total = 0.0;
    for (const RcsEntry& e : string) {
        if (e.stackIndex < 0 || static_cast<std::size_t>(e.stackIndex) >= thrusters.size()) continue;
        const StackThruster& t = thrusters[static_cast<std::size_t>(e.stackIndex)];
        // Linear in the level: a flow of 0.2 with weight 3 at level 0.5 adds 0.3.
        total += t.massFlowVac * t.costWeight * e.level;
    }
    return total;
}

}  // namespace stack
