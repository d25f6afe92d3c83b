// The stack-wide RCS allocation: for the core alone and with one and two inline
// tanks, every role's string gives its target torque (or force without torque)
// about the stack's centre of mass, at the least propellant flow, checked
// against the dual program and against hand-worked figures.
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unordered_set>
#include <vector>

#include "lp_lib.h"
#include "myblas.h"
#include "rcs_fixture.h"
#include "rcs_layout.h"
#include "stack/rcs_allocation.h"
#include "stack/rcs_format.h"
#include "test_vessels.h"

namespace {

using rcsfix::kRcsFlow;

// Row k of role's program for each candidate: torque rows (r x F about com),
// then, for translations, force rows; and the target of each row.
struct Program {
    std::vector<std::vector<double>> rows;  // rows[k][i]
    std::vector<double> rhs;
    std::vector<double> cost;
};

Program MakeProgram(int role, const std::vector<stack::RcsEntry>& cands, const std::vector<stack::StackThruster>& th,
                    const VECTOR3& com, double level) {
    const bool rotation = role >= 10;
    Program prog;
    prog.rows.assign(rotation ? 3 : 6, std::vector<double>(cands.size()));
    for (std::size_t i = 0; i < cands.size(); ++i) {
        const stack::StackThruster& t = th[static_cast<std::size_t>(cands[i].stackIndex)];
        const VECTOR3 f = t.direction * t.maxThrustVac;
        const VECTOR3 r = t.position - com;
        const double tq[3] = {r.y * f.z - r.z * f.y, r.z * f.x - r.x * f.z, r.x * f.y - r.y * f.x};
        const double fc[3] = {f.x, f.y, f.z};
        for (int k = 0; k < 3; ++k) prog.rows[k][i] = tq[k];
        if (!rotation) {
            for (int k = 0; k < 3; ++k) prog.rows[3 + k][i] = fc[k];
        }
        prog.cost.push_back(t.massFlowVac * t.costWeight);
    }
    VECTOR3 force, torque;
    stack::RcsTarget(role, level, force, torque);
    prog.rhs = {torque.x, torque.y, torque.z};
    if (!rotation) prog.rhs.insert(prog.rhs.end(), {force.x, force.y, force.z});
    return prog;
}

// The dual of  min c.x, A x = b, 0 <= x <= 1:  max b.y - sum s, A'y - s <= c,
// s >= 0, y free. Its optimum equals the primal's; it is unbounded exactly
// when the primal has no solution (the dual always has y = 0, s = 0).
struct Dual {
    int status;
    double value;
};

Dual SolveDual(const Program& prog) {
    const int m = static_cast<int>(prog.rows.size());
    const int n = static_cast<int>(prog.cost.size());
    lprec* lp = make_lp(0, m + n);
    set_verbose(lp, NEUTRAL);
    set_add_rowmode(lp, TRUE);
    for (int i = 0; i < n; ++i) {
        std::vector<double> val;
        std::vector<int> col;
        for (int k = 0; k < m; ++k) {
            val.push_back(prog.rows[k][i]);
            col.push_back(k + 1);
        }
        val.push_back(-1.0);
        col.push_back(m + 1 + i);
        add_constraintex(lp, static_cast<int>(val.size()), val.data(), col.data(), LE, prog.cost[i]);
    }
    set_add_rowmode(lp, FALSE);
    std::vector<double> obj;
    std::vector<int> col;
    for (int k = 0; k < m; ++k) {
        set_unbounded(lp, k + 1);
        obj.push_back(prog.rhs[k]);
        col.push_back(k + 1);
    }
    for (int i = 0; i < n; ++i) {
        obj.push_back(-1.0);
        col.push_back(m + 1 + i);
    }
    set_obj_fnex(lp, static_cast<int>(obj.size()), obj.data(), col.data());
    set_maxim(lp);
    Dual d{solve(lp), 0.0};
    d.value = get_objective(lp);
    delete_lp(lp);
    return d;
}

struct Case {
    int tanks;
    double level;  // [N m] or [N]
};

class RcsAllocation : public ::testing::TestWithParam<Case> {};

TEST_P(RcsAllocation, EveryRoleMeetsItsTargetAtTheLeastFlow) {
    const Case c = GetParam();
    host::World world(spine::TestConfig());
    rcsfix::RcsStack s = rcsfix::MakeStack(world, c.tanks);
    Pelmarin* p = s.p;
    ASSERT_EQ(p->stackState.stackList.size(), static_cast<std::size_t>(1 + c.tanks));
    pelmarin::RecomputeRcs(p->stackState, p->rcs, c.level);

    // Centre of mass by hand: the tanks' masses at their offsets ahead.
    double moment = 0.0;
    for (int k = 0; k < c.tanks; ++k) moment += rcsfix::kTankFull * rcsfix::TankOffset(k);
    const double mass = rcsfix::kPelmarinFull + c.tanks * rcsfix::kTankFull;
    EXPECT_NEAR(p->rcs.stackCentreOfMass.z, moment / mass, 1e-6);
    EXPECT_NEAR(p->rcs.stackCentreOfMass.x, 0.0, 1e-6);
    EXPECT_NEAR(p->rcs.stackCentreOfMass.y, 0.0, 1e-6);

    // Only the core's eighteen RCS thrusters: not the main group's dummy, not
    // the engines (no role), never an inline tank's.
    ASSERT_EQ(p->rcs.stackThrusters.size(), 22u + 18u * c.tanks);
    const std::vector<stack::RcsEntry> cands = stack::RcsCandidates(p->rcs.stackThrusters);
    ASSERT_EQ(cands.size(), 18u);
    for (const stack::RcsEntry& e : cands) {
        EXPECT_EQ(e.vesselName, "Pelmarin-1");
        EXPECT_GE(e.thrusterIndex, 4);
    }

    std::string report;
    double residual = 0.0;  // largest deviation from a target [N m or N]
    for (int role = 4; role <= 15; ++role) {
        const char* code = stack::RcsRoleCode(role);
        SCOPED_TRACE(code);
        const Program prog = MakeProgram(role, cands, p->rcs.stackThrusters, p->rcs.stackCentreOfMass, c.level);
        const Dual dual = SolveDual(prog);
        auto it = p->rcs.rcsStringTable.find(role);
        if (it == p->rcs.rcsStringTable.end()) {
            EXPECT_EQ(dual.status, UNBOUNDED) << "no string although the program has a solution";
            EXPECT_EQ(p->rcs.rcsSolveStatus[role - 4], INFEASIBLE);
            EXPECT_TRUE(world.LogContains(std::string("RCS ") + code + ": no string (INFEASIBLE)"));
            report += std::string(" ") + code + "=none";
            continue;
        }
        ASSERT_EQ(dual.status, OPTIMAL);
        EXPECT_EQ(p->rcs.rcsSolveStatus[role - 4], OPTIMAL);
        const std::vector<stack::RcsEntry>& string = it->second;
        ASSERT_FALSE(string.empty());
        for (const stack::RcsEntry& e : string) {
            EXPECT_GT(e.level, 0.0);
            EXPECT_LE(e.level, 1.0);
        }
        VECTOR3 force, torque, wantForce, wantTorque;
        stack::RcsStringEffect(string, p->rcs.stackThrusters, p->rcs.stackCentreOfMass, force, torque);
        stack::RcsTarget(role, c.level, wantForce, wantTorque);
        EXPECT_TRUE(spine::Near(torque, wantTorque, 1e-6)) << torque;
        if (role < 10) {
            EXPECT_TRUE(spine::Near(force, wantForce, 1e-6)) << force;
        }
        const VECTOR3 dt = torque - wantTorque, df = force - wantForce;
        for (double d : {dt.x, dt.y, dt.z}) residual = std::max(residual, std::fabs(d));
        if (role < 10) {
            for (double d : {df.x, df.y, df.z}) residual = std::max(residual, std::fabs(d));
        }
        const double cost = stack::RcsStringCost(string, p->rcs.stackThrusters);
        EXPECT_NEAR(cost, dual.value, 1e-9 * dual.value);
        char item[48];
        std::snprintf(item, sizeof item, " %s=%.9g", code, cost);
        report += item;
    }
    std::printf("tanks %d level %g: largest residual %.3g; cost [kg/s]%s\n", c.tanks, c.level, residual,
                report.c_str());
}

INSTANTIATE_TEST_SUITE_P(Stacks, RcsAllocation,
                         ::testing::Values(Case{0, 1000.0}, Case{1, 1000.0}, Case{2, 1000.0}, Case{0, 100.0},
                                           Case{1, 100.0}, Case{2, 100.0}),
                         [](const auto& info) {
                             return "Tanks" + std::to_string(info.param.tanks) + "Level" +
                                    std::to_string(static_cast<int>(info.param.level));
                         });

// The core alone, by hand: every thruster gives at most 200 N x 4.5 m = 900 N m
// about any axis through its centre, all at the same flow, so a rotation costs
// L / 900 thrusters' flow; a translation L / 200 of them, and at 1000 N none is
// possible (no axis has more than four thrusters pushing one way: 800 N).
TEST(RcsAllocationByHand, CoreAlone) {
    host::World world(spine::TestConfig());
    Pelmarin* p = rcsfix::MakeStack(world, 0).p;
    pelmarin::RecomputeRcs(p->stackState, p->rcs, 1000.0);
    for (int role = 10; role <= 15; ++role) {
        ASSERT_EQ(p->rcs.rcsStringTable.count(role), 1u) << role;
        EXPECT_NEAR(stack::RcsStringCost(p->rcs.rcsStringTable[role], p->rcs.stackThrusters), 1000.0 / 900.0 * kRcsFlow,
                    1e-12);
    }
    for (int role = 4; role <= 9; ++role) EXPECT_EQ(p->rcs.rcsStringTable.count(role), 0u) << role;
    EXPECT_EQ(stack::RcsRolesWithoutString(p->rcs), (std::vector<int>{4, 5, 6, 7, 8, 9}));

    pelmarin::RecomputeRcs(p->stackState, p->rcs, 100.0);
    for (int role = 4; role <= 9; ++role) {
        ASSERT_EQ(p->rcs.rcsStringTable.count(role), 1u) << role;
        EXPECT_NEAR(stack::RcsStringCost(p->rcs.rcsStringTable[role], p->rcs.stackThrusters), 100.0 / 200.0 * kRcsFlow,
                    1e-12);
    }
    EXPECT_TRUE(stack::RcsRolesWithoutString(p->rcs).empty());
    // Back at 1000 N the translations have no solution again: each keeps the
    // string it had, the 100 N one, and says so.
    pelmarin::RecomputeRcs(p->stackState, p->rcs, 1000.0);
    EXPECT_TRUE(stack::RcsRolesWithoutString(p->rcs).empty());
    for (int role = 4; role <= 9; ++role) {
        EXPECT_EQ(p->rcs.rcsSolveStatus[role - 4], INFEASIBLE) << role;
        EXPECT_NEAR(stack::RcsStringCost(p->rcs.rcsStringTable[role], p->rcs.stackThrusters), 100.0 / 200.0 * kRcsFlow,
                    1e-12);
        EXPECT_TRUE(world.LogContains(std::string("RCS ") + stack::RcsRoleCode(role) +
                                      ": no solution (INFEASIBLE), the previous string kept"));
    }
    for (int role = 10; role <= 15; ++role) EXPECT_EQ(p->rcs.rcsSolveStatus[role - 4], OPTIMAL) << role;
}

// With the list emptied, the tables are emptied and the strings stay.
TEST(RcsAllocationByHand, EmptyStackListKeepsTheStrings) {
    host::World world(spine::TestConfig());
    Pelmarin* p = rcsfix::MakeStack(world, 2).p;
    ASSERT_EQ(p->rcs.rcsStringTable.size(), 6u);
    p->stackState.stackList.clear();
    pelmarin::RecomputeRcs(p->stackState, p->rcs, 500.0);
    EXPECT_TRUE(p->rcs.stackThrusters.empty());
    EXPECT_TRUE(p->rcs.stackTanks.empty());
    EXPECT_EQ(p->rcs.rcsStringTable.size(), 6u);
}

// Registers class "Tug": the Pelmarin's eighteen RCS thrusters at the given
// thrust [N] each, in its groups, every one a candidate for the strings.
void RegisterTug(host::World& world, double thrust) {
    testvessels::Layout tug;
    tug.emptyMass = 8000.0;
    tug.tanks = {{1500.0, 1500.0}};
    for (const shared::RcsThrusterSpec& t : shared::kRcsThrusters) tug.thrusters.push_back({t.pos, t.dir, thrust, 0, 2900.0, {}});
    for (const shared::RcsGroupSpec& g : shared::kRcsGroups) {
        for (int k = 0; k < g.count; ++k) tug.thrusters[static_cast<std::size_t>(g.members[k])].groups.push_back(g.type);
    }
    testvessels::RegisterLayout(world, "Tug", 0, tug);
}

// The Pelmarin's recomputations run on its kept programs; after each change
// below (a level, propellant gone from a tank, a vessel with its own RCS
// docked or undocked) every role must come out as from a program built for
// it alone: the same status, and the same entries with the same levels to the
// last bit. The programs are degenerate (the layout is symmetric, so many
// sets of levels cost the least), and a solve that started from an earlier
// optimum, or kept scaling made for other numbers, ends on other vertices.
TEST(RcsKeptPrograms, GiveTheStringsOfAFreshBuild) {
    host::World world(spine::TestConfig());
    RegisterTug(world, 150.0);
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 2);
    Pelmarin* p = s.p;
    const OBJHANDLE tugHandle = world.CreateVessel(spine::Orbiting("Tug-1", "Tug"));

    auto drain = [&](double kg) {
        VESSEL* tank = world.Interface(s.tanks[0]);
        PROPELLANT_HANDLE ph = tank->GetPropellantHandleByIndex(0);
        tank->SetPropellantMass(ph, tank->GetPropellantMass(ph) - kg);
    };
    struct Step {
        const char* change;
        std::function<void()> apply;
        double level;  // [N m] or [N]
    };
    const std::vector<Step> steps = {
        {"first", [] {}, 100.0},
        {"level raised", [] {}, 400.0},
        {"same again", [] {}, 400.0},
        {"translations out of reach", [] {}, 1000.0},
        {"back in reach", [] {}, 100.0},
        {"propellant gone from a tank", [&] { drain(20000.0); }, 100.0},
        {"a little more gone", [&] { drain(1.0); }, 100.0},
        {"tug docked ahead", [&] { world.Dock(s.tanks[1], 0, tugHandle, 1); world.Frame(); }, 100.0},
        {"level lowered", [] {}, 30.0},
        {"tug out of reach", [] {}, 2500.0},
        {"tug's propellant gone", [&] {
             VESSEL* v = world.Interface(tugHandle);
             v->SetPropellantMass(v->GetPropellantHandleByIndex(0), 200.0);
         }, 250.0},
        {"tug undocked", [&] { world.Undock(s.tanks[1], 0); world.Frame(); }, 250.0},
    };
    bool tugTookPart = false, someRoleUnsolved = false;
    std::vector<double> comAlong;  // the centre of mass's z after each change
    for (const Step& step : steps) {
        SCOPED_TRACE(step.change);
        step.apply();
        const auto before = p->rcs.rcsStringTable;
        pelmarin::RecomputeRcs(p->stackState, p->rcs, step.level);
        if (comAlong.empty() || comAlong.back() != p->rcs.stackCentreOfMass.z) comAlong.push_back(p->rcs.stackCentreOfMass.z);
        for (int role = 4; role <= 15; ++role) {
            SCOPED_TRACE(stack::RcsRoleCode(role));
            std::vector<stack::RcsEntry> fresh = stack::RcsCandidates(p->rcs.stackThrusters);
            const int status = stack::SolveRcsString(role, fresh, p->rcs.stackThrusters, p->rcs.stackCentreOfMass,
                                                     step.level, role >= 10);
            EXPECT_EQ(p->rcs.rcsSolveStatus[role - 4], status);
            auto it = p->rcs.rcsStringTable.find(role);
            if (!stack::RcsSolved(status)) {
                // The string the role had, if any, stays.
                const auto was = before.find(role);
                ASSERT_EQ(it == p->rcs.rcsStringTable.end(), was == before.end());
                if (was != before.end()) {
                    ASSERT_EQ(it->second.size(), was->second.size());
                    for (std::size_t i = 0; i < it->second.size(); ++i) {
                        EXPECT_EQ(it->second[i].vesselName, was->second[i].vesselName);
                        EXPECT_EQ(it->second[i].thrusterIndex, was->second[i].thrusterIndex);
                        EXPECT_EQ(it->second[i].level, was->second[i].level);
                    }
                }
                someRoleUnsolved = true;
                continue;
            }
            ASSERT_FALSE(fresh.empty());
            ASSERT_TRUE(it != p->rcs.rcsStringTable.end());
            const std::vector<stack::RcsEntry>& kept = it->second;
            ASSERT_EQ(kept.size(), fresh.size());
            for (std::size_t i = 0; i < fresh.size(); ++i) {
                EXPECT_EQ(kept[i].vesselName, fresh[i].vesselName);
                EXPECT_EQ(kept[i].thrusterIndex, fresh[i].thrusterIndex);
                EXPECT_EQ(kept[i].stackIndex, fresh[i].stackIndex);
                EXPECT_EQ(kept[i].level, fresh[i].level);
                tugTookPart = tugTookPart || kept[i].vesselName == "Tug-1";
            }
        }
    }
    // The changes did what they say: the centre of mass moved with each
    // propellant change, dock and undock, the tug's thrusters took part, and
    // some roles had no solution.
    EXPECT_EQ(comAlong.size(), 6u);
    EXPECT_TRUE(tugTookPart);
    EXPECT_TRUE(someRoleUnsolved);
}

TEST(RcsCandidates, InlineTanksMainRetroHoverAndRolelessThrustersAreLeftOut) {
    EXPECT_TRUE(stack::IsInlineTankClass("Brantovelmisar"));
    EXPECT_TRUE(stack::IsInlineTankClass("bRANTOVELMISAR-mk2"));
    EXPECT_FALSE(stack::IsInlineTankClass("Brantovel"));
    EXPECT_FALSE(stack::IsInlineTankClass("Pelmarin"));
    EXPECT_FALSE(stack::IsInlineTankClass(nullptr));

    host::World world(spine::TestConfig());
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 1);
    VESSEL* core = world.Interface(s.core);
    VESSEL* tank = world.Interface(s.tanks[0]);
    const std::vector<std::unordered_set<int>> roles = {{10}, {10, 1}, {4, 2}, {6, 3}, {}, {15, 9}};
    std::vector<stack::StackThruster> table;
    for (std::size_t i = 0; i < roles.size(); ++i) {
        stack::StackThruster t;
        t.vessel = core;
        t.handle = s.core;
        t.thrusterIndex = static_cast<int>(i);
        t.roles = roles[i];
        table.push_back(t);
    }
    stack::StackThruster onTank = table[0];
    onTank.vessel = tank;
    onTank.handle = s.tanks[0];
    table.push_back(onTank);
    std::vector<int> picked;
    for (const stack::RcsEntry& e : stack::RcsCandidates(table)) picked.push_back(e.stackIndex);
    EXPECT_EQ(picked, (std::vector<int>{0, 5}));
}

// Two thrusters give the same torque alone; the one without a propellant
// resource costs nothing and takes the whole role. A level the program sets
// to its bound is stored as exactly 1.
TEST(RcsSolve, AThrusterWithoutPropellantIsPreferred) {
    std::vector<stack::StackThruster> table(2);
    for (stack::StackThruster& t : table) {
        t.position = {0, 0, 5};
        t.direction = {0, 1, 0};
        t.maxThrustVac = 100.0;  // r x F: torque x = -500 N m
    }
    table[0].massFlowVac = 0.03;
    table[1].massFlowVac = 0.0;  // no resource
    std::vector<stack::RcsEntry> cands = {{"A", 0, 0, 0.0}, {"A", 1, 1, 0.0}};
    const int status = stack::SolveRcsString(stack::ROLE_PITCH_UP, cands, table, {0, 0, 0}, 500.0, true);
    EXPECT_EQ(status, OPTIMAL);
    ASSERT_EQ(cands.size(), 1u);
    EXPECT_EQ(cands[0].thrusterIndex, 1);
    EXPECT_EQ(cands[0].level, 1.0);
    EXPECT_EQ(cands[0].vesselName, "A");
    // Beyond reach: no solution, nothing kept.
    std::vector<stack::RcsEntry> more = {{"A", 0, 0, 0.0}, {"A", 1, 1, 0.0}};
    EXPECT_EQ(stack::SolveRcsString(stack::ROLE_PITCH_UP, more, table, {0, 0, 0}, 1001.0, true), INFEASIBLE);
    EXPECT_TRUE(more.empty());
}

// lp_solve looks for an outside BLAS, libmyBLAS.so, whenever it builds a
// program; the RCS never takes one: a loadable library under that name is
// refused (lp_solve then uses its own, as on a machine without it), the same
// file under another name loads, and programs are built with lp_solve's BLAS.
TEST(RcsSolve, LpSolveNeverTakesAnOutsideBlas) {
    namespace fs = std::filesystem;
    // A real shared library: the maths library's file.
    Dl_info info{};
    double (*const cubeRoot)(double) = &::cbrt;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(cubeRoot), &info), 0);
    char dirTemplate[] = "/tmp/rcs_blas_XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const fs::path dir = dirTemplate;
    fs::copy_file(info.dli_fname, dir / "libmyBLAS.so");
    fs::copy_file(info.dli_fname, dir / "libother.so");
    EXPECT_EQ(dlopen((dir / "libmyBLAS.so").c_str(), RTLD_LAZY | RTLD_LOCAL), nullptr);
    if (void* other = dlopen((dir / "libother.so").c_str(), RTLD_LAZY | RTLD_LOCAL)) {
        dlclose(other);
    } else {
        ADD_FAILURE() << "the same file under another name does not load: " << dlerror();
    }
    lprec* lp = make_lp(0, 1);
    ASSERT_NE(lp, nullptr);
    EXPECT_TRUE(is_nativeBLAS());
    delete_lp(lp);
    fs::remove_all(dir);
}

}  // namespace

// A role with no solution keeps its string only while every vessel it names
// is still in the stack. At 5000 N m the roll roles need a docked tug's
// strong thrusters; once the tug undocks they have no solution, and their
// old strings name it: fired by the Pelmarin's roll hold, they would spin a
// vessel that is no longer part of it. The roles go without strings, and the
// Pelmarin's own bank groups roll the stack.
TEST(RcsKeptStrings, NeverFireAVesselThatLeftTheStack) {
    host::World world(spine::TestConfig());
    RegisterTug(world, 2000.0);
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 2);
    Pelmarin* p = s.p;
    const OBJHANDLE tugHandle = world.CreateVessel(spine::Orbiting("Tug-1", "Tug"));
    world.Dock(s.tanks[1], 0, tugHandle, 1);
    world.Frame();
    for (const char* c : {"AUTO RCS LEVEL 5000", "AUTO RCS ENABLE"}) {
        std::string text = c;
        ASSERT_EQ(world.SendGeneric(s.core, 11604, 0, text.data()), 1);
    }
    for (int role : {stack::ROLE_BANK_LEFT, stack::ROLE_BANK_RIGHT}) {
        ASSERT_EQ(p->rcs.rcsSolveStatus[role - 4], OPTIMAL);
        const auto& string = p->rcs.rcsStringTable.at(role);
        ASSERT_TRUE(std::any_of(string.begin(), string.end(), [](const stack::RcsEntry& e) { return e.vesselName == "Tug-1"; }));
    }

    world.Undock(s.tanks[1], 0);
    world.Frame();
    for (int role : {stack::ROLE_BANK_LEFT, stack::ROLE_BANK_RIGHT}) {
        EXPECT_EQ(p->rcs.rcsSolveStatus[role - 4], INFEASIBLE);
        EXPECT_EQ(p->rcs.rcsStringTable.count(role), 0u);
        EXPECT_TRUE(world.LogContains(std::string("RCS ") + stack::RcsRoleCode(role) +
                                      ": no solution (INFEASIBLE), the previous string dropped: it names a vessel no "
                                      "longer in the stack"));
    }
    VESSEL* t = world.Interface(tugHandle);
    VECTOR3 tugSpin;
    t->GetAngularVel(tugSpin);
    std::string roll = "RDOT 0.2";
    ASSERT_EQ(world.SendGeneric(s.core, 11604, 0, roll.data()), 1);
    world.PressKey(OAPI_KEY_L, false, true);
    ASSERT_TRUE(p->autopilot.dapActive);
    for (int i = 0; i < 300; ++i) {
        world.Frame();
        for (DWORD k = 0; k < t->GetThrusterCount(); ++k) {
            ASSERT_EQ(world.AppliedThrusterLevel(tugHandle, t->GetThrusterHandleByIndex(k)), 0.0) << "frame " << i;
        }
    }
    VECTOR3 spin, coreSpin;
    t->GetAngularVel(spin);
    p->GetAngularVel(coreSpin);
    EXPECT_TRUE(spine::Near(spin, tugSpin, 1e-12)) << "nothing turned the tug";
    EXPECT_NEAR(coreSpin.z * 180.0 / 3.141592653589793, 0.2, 0.002) << "the stack rolls on its own groups";
}
