// The RCS programs at every level a pilot can set, 1 to 1000 N (m), on the
// two-tank stack: each role's string against the same program solved
// independently, set up here from the stack as the host reports it (each of
// the core's eighteen RCS thrusters' place, direction, thrust and flow in the
// core's frame, the centre of mass from the vessels' masses and places).
// The program: least propellant flow, each thruster's level 0..1, the
// torque r x F about the centre of mass equal to the role's (a rotation), or
// the force equal to the role's with no torque (a translation).
#include <cmath>
#include <cstdio>
#include <vector>

#include "lp_lib.h"
#include "rcs_fixture.h"
#include "stack/rcs_allocation.h"
#include "stack/rcs_format.h"

namespace {

struct Column {
    VECTOR3 torque, force;  // at full thrust, core frame
    double flow;            // [kg/s] at full thrust
};

VECTOR3 CrossRH(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
double Axis(const VECTOR3& v, int k) { return k == 0 ? v.x : (k == 1 ? v.y : v.z); }

// The core's R1..R18 (thrusters 4..21) as the host has them, about the
// stack's centre of mass, in the core's frame.
std::vector<Column> Columns(host::World& world, const rcsfix::RcsStack& s) {
    VESSEL* core = world.Interface(s.core);
    VECTOR3 com{0, 0, 0};
    double mass = 0;
    std::vector<OBJHANDLE> all{s.core};
    all.insert(all.end(), s.tanks.begin(), s.tanks.end());
    for (OBJHANDLE h : all) {
        VESSEL* v = world.Interface(h);
        VECTOR3 g, p;
        v->GetGlobalPos(g);
        core->Global2Local(g, p);
        com = com + p * v->GetMass();
        mass += v->GetMass();
    }
    com = com * (1.0 / mass);
    std::vector<Column> out;
    for (int i = 4; i <= 21; ++i) {
        THRUSTER_HANDLE th = core->GetThrusterHandleByIndex(i);
        VECTOR3 pos, dir;
        core->GetThrusterRef(th, pos);
        core->GetThrusterDir(th, dir);
        const double max = core->GetThrusterMax0(th);
        const VECTOR3 force = dir * max;
        out.push_back({CrossRH(pos - com, force), force, max / core->GetThrusterIsp0(th)});
    }
    return out;
}

// The least flow of role's program at level, or a negative number when the
// program has no solution. Rows by set_mat on a model made with its rows.
double IndependentOptimum(const std::vector<Column>& columns, int role, double level) {
    const bool rotation = role >= stack::ROLE_PITCH_UP;
    const int rows = rotation ? 3 : 6, n = static_cast<int>(columns.size());
    double target[6] = {0, 0, 0, 0, 0, 0};
    // Rotations: torque about x, y, z; translations: force along x, y, z.
    const struct {
        int role, row;
        double sign;
    } kTargets[] = {{stack::ROLE_PITCH_UP, 0, -1}, {stack::ROLE_PITCH_DOWN, 0, 1}, {stack::ROLE_YAW_LEFT, 1, -1},
                    {stack::ROLE_YAW_RIGHT, 1, 1},  {stack::ROLE_BANK_LEFT, 2, 1},   {stack::ROLE_BANK_RIGHT, 2, -1},
                    {stack::ROLE_LEFT, 3, -1},      {stack::ROLE_RIGHT, 3, 1},       {stack::ROLE_DOWN, 4, -1},
                    {stack::ROLE_UP, 4, 1},         {stack::ROLE_BACK, 5, -1},       {stack::ROLE_FORWARD, 5, 1}};
    for (const auto& t : kTargets)
        if (t.role == role) target[t.row] = t.sign * level;
    lprec* lp = make_lp(rows, n);
    set_verbose(lp, NEUTRAL);
    for (int j = 0; j < n; ++j) {
        const Column& c = columns[static_cast<std::size_t>(j)];
        set_mat(lp, 0, j + 1, c.flow);
        for (int k = 0; k < 3; ++k) set_mat(lp, k + 1, j + 1, Axis(c.torque, k));
        if (!rotation)
            for (int k = 0; k < 3; ++k) set_mat(lp, k + 4, j + 1, Axis(c.force, k));
        set_bounds(lp, j + 1, 0.0, 1.0);
    }
    for (int r = 0; r < rows; ++r) {
        set_constr_type(lp, r + 1, EQ);
        set_rh(lp, r + 1, rotation ? target[r] : (r < 3 ? 0.0 : target[r]));
    }
    set_minim(lp);
    const int status = solve(lp);
    const double best = status == OPTIMAL ? get_objective(lp) : -1.0;
    delete_lp(lp);
    return best;
}

}  // namespace

TEST(RcsLevelTable, EveryRoleAtEveryLevelIsTheLeastFlowThatMeetsItsTarget) {
    host::World world(spine::TestConfig());
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 2);
    VESSEL* tank = world.Interface(s.tanks[0]);
    const PROPELLANT_HANDLE fuel = tank->GetPropellantHandleByIndex(0);
    int strings = 0, infeasible = 0;
    for (int level = 1; level <= 1000; ++level) {
        // A kilogram less in the first tank each time: the centre of mass
        // moves, so each recomputation builds its programs afresh, as in flight.
        tank->SetPropellantMass(fuel, tank->GetPropellantMaxMass(fuel) - level);
        const std::vector<Column> columns = Columns(world, s);
        const auto before = s.p->rcs.rcsStringTable;
        pelmarin::RecomputeRcs(s.p->stackState, s.p->rcs, level);
        for (int role = stack::kFirstRcsRole; role <= stack::kLastRcsRole; ++role) {
            SCOPED_TRACE(testing::Message() << "level " << level << " role " << stack::RcsRoleCode(role));
            const double best = IndependentOptimum(columns, role, level);
            const int status = s.p->rcs.rcsSolveStatus[role - stack::kFirstRcsRole];
            auto it = s.p->rcs.rcsStringTable.find(role);
            if (best < 0) {
                ++infeasible;
                EXPECT_FALSE(stack::RcsSolved(status)) << stack::RcsStatusText(status);
                // The string of the level before, if the role had one, stays.
                const auto was = before.find(role);
                ASSERT_EQ(it == s.p->rcs.rcsStringTable.end(), was == before.end());
                if (was != before.end()) {
                    EXPECT_EQ(it->second.size(), was->second.size());
                }
                continue;
            }
            ++strings;
            ASSERT_TRUE(stack::RcsSolved(status)) << "no string: " << stack::RcsStatusText(status);
            ASSERT_NE(it, s.p->rcs.rcsStringTable.end());
            // The string's flow is the least, and it gives the role's target.
            double flow = 0;
            VECTOR3 torque{0, 0, 0}, force{0, 0, 0};
            for (const stack::RcsEntry& e : it->second) {
                ASSERT_EQ(e.vesselName, "Pelmarin-1");
                const Column& c = columns.at(static_cast<std::size_t>(e.thrusterIndex - 4));
                flow += c.flow * e.level;
                torque = torque + c.torque * e.level;
                force = force + c.force * e.level;
            }
            EXPECT_NEAR(flow, best, 1e-9 * best);
            VECTOR3 wantForce, wantTorque;
            stack::RcsTarget(role, level, wantForce, wantTorque);
            const double tol = 1e-9 * level;
            EXPECT_LT(std::fabs(torque.x - wantTorque.x) + std::fabs(torque.y - wantTorque.y) +
                          std::fabs(torque.z - wantTorque.z), tol);
            if (role < stack::ROLE_PITCH_UP) {
                EXPECT_LT(std::fabs(force.x - wantForce.x) + std::fabs(force.y - wantForce.y) +
                              std::fabs(force.z - wantForce.z), tol);
            }
        }
    }
    RecordProperty("strings", strings);
    RecordProperty("infeasible", infeasible);
    EXPECT_GT(strings, 6000) << "every rotation at every level, at least";
}
