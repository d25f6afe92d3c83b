// Docking and attachment: alignment, the stack as one rigid body, momentum
// on docking and undocking, dock events.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {

OBJHANDLE Spawn(World& w, const std::string& name, VECTOR3 pos, VECTOR3 vel = {0, 0, 0}, VECTOR3 arot = {0, 0, 0},
                VECTOR3 vrot = {0, 0, 0}, const std::string& cls = "Probe") {
    VesselSpawn s;
    s.name = name;
    s.className = cls;
    s.refBody = "Dust";
    s.rpos = pos;
    s.rvel = vel;
    s.arot = arot;
    s.vrot = vrot;
    return w.CreateVessel(s);
}

VECTOR3 G(VESSEL* v, const VECTOR3& local) {
    VECTOR3 g;
    v->Local2Global(local, g);
    return g;
}
VECTOR3 Rot(VESSEL* v, const VECTOR3& local) {
    VECTOR3 g;
    v->GlobalRot(local, g);
    return g;
}
double Dot(const VECTOR3& a, const VECTOR3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
VECTOR3 Cross(const VECTOR3& a, const VECTOR3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Linear and angular momentum of a set of vessels about their joint centre of
// mass, in the usual right-handed sense: with the host's axes moving as
// dv/dt = v x w, the usual angular velocity of a vessel is -R w, so its spin
// is -R (m PMI) w.
struct Momentum {
    VECTOR3 P, L;
};
Momentum MomentumOf(const std::vector<VESSEL*>& vs) {
    double M = 0;
    VECTOR3 C{0, 0, 0}, P{0, 0, 0};
    for (VESSEL* v : vs) {
        VECTOR3 r, u;
        v->GetGlobalPos(r);
        v->GetGlobalVel(u);
        M += v->GetMass();
        C += r * v->GetMass();
        P += u * v->GetMass();
    }
    C = C / M;
    VECTOR3 V = P / M, L{0, 0, 0};
    for (VESSEL* v : vs) {
        VECTOR3 r, u, w, pmi;
        v->GetGlobalPos(r);
        v->GetGlobalVel(u);
        v->GetAngularVel(w);
        v->GetPMI(pmi);
        double m = v->GetMass();
        L += Cross(r - C, u - V) * m;
        L -= Rot(v, {m * pmi.x * w.x, m * pmi.y * w.y, m * pmi.z * w.z});
    }
    return {P, L};
}

}  // namespace

// Dock 0 of A (front, +z, up +y) takes dock 1 of B (back, -z, up -y): B's
// approach direction becomes -A's, its up vector A's, so B ends 4 m ahead of
// A rolled half a turn about z.
TEST(Docking, AlignsTheSecondVesselPortToPort) {
    World w(DeepSpace());
    OBJHANDLE a = Spawn(w, "A", {1e9, 0, 0}, {0, 0, 0}, {0.3, 0.2, -0.4});
    OBJHANDLE b = Spawn(w, "B", {1e9 + 50, 20, 0}, {0, 0, 0}, {1.0, -0.5, 2.0});
    w.Dock(a, 0, b, 1);
    VESSEL* A = w.Interface(a);
    VESSEL* B = w.Interface(b);
    EXPECT_NEAR(Norm(G(A, {0, 0, 2}) - G(B, {0, 0, -2})), 0.0, 1e-6);
    EXPECT_NEAR(Dot(Rot(A, {0, 0, 1}), Rot(B, {0, 0, -1})), -1.0, 1e-12);
    EXPECT_NEAR(Dot(Rot(A, {0, 1, 0}), Rot(B, {0, -1, 0})), 1.0, 1e-12);
    EXPECT_NEAR(Norm(G(B, {0, 0, 0}) - G(A, {0, 0, 4})), 0.0, 1e-6);
    EXPECT_EQ(A->GetDockStatus(A->GetDockHandle(0)), b);
    EXPECT_EQ(B->GetDockStatus(B->GetDockHandle(1)), a);
    EXPECT_EQ(A->DockingStatus(0), 1u);
    EXPECT_EQ(A->DockingStatus(1), 0u);
    EXPECT_EQ(w.Superstructure(b), (std::vector<OBJHANDLE>{b, a}));
    // Ports in use and bad indices are refused.
    OBJHANDLE c = Spawn(w, "C", {1e9, 100, 0});
    EXPECT_THROW(w.Dock(c, 0, a, 0), HostError);
    EXPECT_THROW(w.Dock(c, 5, a, 1), HostError);
    EXPECT_EQ(w.Interface(c)->Dock(a, 0, 0), 1);
    EXPECT_EQ(w.Interface(c)->Dock(a, 9, 1), 2);
    EXPECT_THROW(w.Dock(b, 0, a, 1), HostError);  // already one body
}

// One member fires off-axis: the two keep their relative pose exactly.
TEST(Docking, StackMovesAsOneRigidBody) {
    World w(DeepSpace(0.1));
    OBJHANDLE a = Spawn(w, "A", {1e9, 0, 0});
    OBJHANDLE b = Spawn(w, "B", {1e9 + 30, 0, 0});
    w.Dock(a, 0, b, 1);
    VESSEL* A = w.Interface(a);
    VESSEL* B = w.Interface(b);
    A->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 1.0);
    A->SetThrusterGroupLevel(THGROUP_MAIN, 0.5);
    B->SetThrusterGroupLevel(THGROUP_ATT_UP, 1.0);  // off the stack's centre of mass
    VECTOR3 rel0;
    B->GetRelativePos(a, rel0);
    VECTOR3 local0;
    A->Global2Local(G(B, {0, 0, 0}), local0);
    w.RunFrames(600);
    VECTOR3 local1;
    A->Global2Local(G(B, {0, 0, 0}), local1);
    EXPECT_NEAR(Norm(local1 - local0), 0.0, 1e-6);
    EXPECT_NEAR(Dot(Rot(A, {0, 0, 1}), Rot(B, {0, 0, 1})), 1.0, 1e-9);
    VECTOR3 wa, wb;
    A->GetAngularVel(wa);
    B->GetAngularVel(wb);
    EXPECT_GT(Norm(wa), 1e-3);  // it did turn
    // B is rolled half a turn about z: the same rotation reads (-x, -y, z).
    EXPECT_NEAR(wb.x, -wa.x, 1e-12);
    EXPECT_NEAR(wb.y, -wa.y, 1e-12);
    EXPECT_NEAR(wb.z, wa.z, 1e-12);
    // Both feel the same non-gravitational push per kilogram.
    EXPECT_NEAR(w.NonGravDeltaV(a), w.NonGravDeltaV(b), 1e-12);
    EXPECT_GT(w.NonGravDeltaV(a), 0.0);
}

// Two probes nose to nose (dock 0 to dock 0): centres 4 m apart, so about x
// I = 2 (1500 x 1.5) + 2 (1500 x 2^2) = 16500 kg m^2; A's pitch-up pair gives
// 40 N m, w.x = 40 t / 16500.
TEST(Docking, StackInertiaIncludesTheParallelAxisTerm) {
    World w(DeepSpace(0.01));
    OBJHANDLE a = Spawn(w, "A", {1e9, 0, 0});
    OBJHANDLE b = Spawn(w, "B", {1e9 + 30, 0, 0});
    w.Dock(a, 0, b, 0);
    VESSEL* A = w.Interface(a);
    VESSEL* B = w.Interface(b);
    A->SetThrusterGroupLevel(THGROUP_ATT_PITCHUP, 1.0);
    w.RunUntil(1.0);
    VECTOR3 wa, wb;
    A->GetAngularVel(wa);
    B->GetAngularVel(wb);
    EXPECT_NEAR(wa.x, 40.0 / 16500.0, 1e-3 * 40.0 / 16500.0);
    EXPECT_NEAR(wb.x, -wa.x, 1e-15);  // B faces the other way
}

TEST(Docking, MomentumIsKeptOnDockingAndUndocking) {
    World w(DeepSpace(0.05));
    OBJHANDLE a = Spawn(w, "A", {1e9, 0, 0}, {1.0, 0.2, -0.3}, {0, 0, 0}, {0.01, -0.02, 0.03});
    // B placed port to port already, so docking does not move it.
    OBJHANDLE b = Spawn(w, "B", {1e9, 0, 4}, {-0.5, 0.1, 0.4}, {0, 0, M_PI}, {-0.02, 0.01, 0.05});
    VESSEL* A = w.Interface(a);
    VESSEL* B = w.Interface(b);
    ASSERT_NEAR(Norm(G(A, {0, 0, 2}) - G(B, {0, 0, -2})), 0.0, 1e-9);
    Momentum m0 = MomentumOf({A, B});
    w.Dock(a, 0, b, 1);
    Momentum m1 = MomentumOf({A, B});
    EXPECT_NEAR(Norm(m1.P - m0.P), 0.0, 1e-9 * Norm(m0.P));
    EXPECT_NEAR(Norm(m1.L - m0.L), 0.0, 1e-9 * Norm(m0.L));
    w.RunFrames(200);
    Momentum m2 = MomentumOf({A, B});
    EXPECT_NEAR(Norm(m2.L - m0.L), 0.0, 1e-6 * Norm(m0.L));
    w.Undock(a, 0);
    EXPECT_EQ(A->DockingStatus(0), 0u);
    Momentum m3 = MomentumOf({A, B});
    EXPECT_NEAR(Norm(m3.P - m0.P), 0.0, 1e-9 * Norm(m0.P));
    EXPECT_NEAR(Norm(m3.L - m0.L), 0.0, 1e-6 * Norm(m0.L));
    // Apart, each flies on with the velocity its centre of mass had.
    VECTOR3 vb0, vb1;
    B->GetGlobalVel(vb0);
    w.Frame();
    B->GetGlobalVel(vb1);
    EXPECT_NEAR(Norm(vb1 - vb0), 0.0, 1e-9);
    EXPECT_EQ(w.Superstructure(a).size(), 1u);
}

TEST(Docking, DockEventsReachBothVessels) {
    World w(DeepSpace());
    Register(w);
    std::vector<std::string> calls;
    Script sc;
    sc.setup = [](VESSEL* v) {
        v->SetEmptyMass(500);
        v->CreateDock({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
    };
    sc.calls = &calls;
    SetScript(sc);
    OBJHANDLE a = Spawn(w, "A", {1e9, 0, 0}, {}, {}, {}, "Scripted");
    OBJHANDLE b = Spawn(w, "B", {1e9, 10, 0}, {}, {}, {}, "Scripted");
    calls.clear();
    EXPECT_EQ(w.Interface(a)->Dock(b, 0, 0), 0);
    EXPECT_EQ(calls, (std::vector<std::string>{"clbkDockEvent A 0 mate", "clbkDockEvent B 0 mate"}));
    calls.clear();
    EXPECT_TRUE(w.Interface(b)->Undock(0));
    EXPECT_EQ(calls, (std::vector<std::string>{"clbkDockEvent B 0 none", "clbkDockEvent A 0 none"}));
    EXPECT_FALSE(w.Interface(b)->Undock(0));
    SetScript({});
}

// A child hangs on the parent's point with its own point on it, directions
// and up vectors parallel, and moves with the parent.
TEST(Attachment, ChildMovesRigidlyWithItsParent) {
    World w(DeepSpace(0.1));
    Register(w);
    Script sc;
    sc.setup = [](VESSEL* v) {
        v->SetEmptyMass(800);
        v->CreateAttachment(false, {0, -1, 0}, {0, -1, 0}, {0, 0, 1}, "BAY");
        v->CreateAttachment(true, {0, 0.5, 0}, {0, -1, 0}, {0, 0, 1}, "BASE");
        PROPELLANT_HANDLE t = v->CreatePropellantResource(100);
        THRUSTER_HANDLE th = v->CreateThruster({1, 0, 0}, {0, 0, 1}, 100, t, 3000);
        v->CreateThrusterGroup(&th, 1, THGROUP_MAIN);
    };
    SetScript(sc);
    OBJHANDLE p = Spawn(w, "Parent", {1e9, 0, 0}, {}, {0.2, 0.1, 0}, {}, "Scripted");
    OBJHANDLE c = Spawn(w, "Child", {1e9, 40, 0}, {}, {}, {}, "Scripted");
    VESSEL* P = w.Interface(p);
    VESSEL* C = w.Interface(c);
    ATTACHMENTHANDLE bay = P->GetAttachmentHandle(false, 0);
    ATTACHMENTHANDLE base = C->GetAttachmentHandle(true, 0);
    ASSERT_TRUE(P->AttachChild(c, bay, base));
    EXPECT_EQ(P->GetAttachmentStatus(bay), c);
    EXPECT_EQ(C->GetAttachmentStatus(base), p);
    EXPECT_EQ(P->AttachmentCount(false), 1u);
    EXPECT_EQ(P->AttachmentCount(true), 1u);
    EXPECT_NEAR(Norm(G(P, {0, -1, 0}) - G(C, {0, 0.5, 0})), 0.0, 1e-6);
    EXPECT_NEAR(Dot(Rot(P, {0, -1, 0}), Rot(C, {0, -1, 0})), 1.0, 1e-12);
    P->SetThrusterGroupLevel(THGROUP_MAIN, 1.0);  // off-axis
    VECTOR3 l0, l1;
    P->Global2Local(G(C, {0, 0, 0}), l0);
    w.RunFrames(300);
    P->Global2Local(G(C, {0, 0, 0}), l1);
    EXPECT_NEAR(Norm(l1 - l0), 0.0, 1e-6);
    ASSERT_TRUE(P->DetachChild(bay, 0.0));
    EXPECT_EQ(P->GetAttachmentStatus(bay), nullptr);
    EXPECT_EQ(w.Superstructure(c).size(), 1u);
    SetScript({});
}

// An 800 kg vessel with a dock ahead, a bay below for a child and a base on
// top to hang on another's bay.
namespace {
void DockBayAndBase(VESSEL* v) {
    v->SetEmptyMass(800);
    v->CreateDock({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
    v->CreateAttachment(false, {0, -1, 0}, {0, -1, 0}, {0, 0, 1}, "BAY");
    v->CreateAttachment(true, {0, 0.5, 0}, {0, -1, 0}, {0, 0, 1}, "BASE");
}
}  // namespace

// Deleting a vessel tells every vessel it was joined to: its dock mate by the
// port, the vessel it hung on (and any further along) by port -1, so that no
// one keeps a stack view holding the deleted vessel.
TEST(Attachment, DeletedVesselTellsEveryVesselItWasJoinedTo) {
    World w(DeepSpace(0.1));
    Register(w);
    std::vector<std::string> calls;
    Script sc;
    sc.setup = DockBayAndBase;
    sc.calls = &calls;
    SetScript(sc);
    OBJHANDLE core = Spawn(w, "Core", {1e9, 0, 0}, {}, {}, {}, "Scripted");
    OBJHANDLE tank = Spawn(w, "Tank", {1e9, 10, 0}, {}, {}, {}, "Scripted");
    OBJHANDLE pod = Spawn(w, "Pod", {1e9, 40, 0}, {}, {}, {}, "Scripted");
    ASSERT_EQ(w.Interface(core)->Dock(tank, 0, 0), 0);
    ASSERT_TRUE(w.Interface(tank)->AttachChild(pod, w.Interface(tank)->GetAttachmentHandle(false, 0),
                                               w.Interface(pod)->GetAttachmentHandle(true, 0)));
    calls.clear();
    w.Delete(pod);
    w.Frame();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "clbkDockEvent Tank -1 none"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "clbkDockEvent Core -1 none"), calls.end());
    EXPECT_EQ(w.Superstructure(core).size(), 2u);
    calls.clear();
    w.Delete(tank);
    w.Frame();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clbkDockEvent Core 0 none"), 1);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "clbkDockEvent Core -1 none"), 0);  // told once, by its port
    SetScript({});
}

// The stack generation moves with every change of who is joined to whom, a
// deletion when it takes effect at the end of the frame, and with nothing
// else: a module that keeps its stack's shape relies on both.
TEST(StackGeneration, MovesWithEveryChangeOfWhoIsJoinedAndNothingElse) {
    World w(DeepSpace(0.1));
    Register(w);
    Script sc;
    sc.setup = DockBayAndBase;
    SetScript(sc);
    unsigned long long seen = oapiStackGeneration();
    auto moved = [&] {
        const unsigned long long now = oapiStackGeneration();
        const bool m = now != seen;
        seen = now;
        return m;
    };
    OBJHANDLE core = Spawn(w, "Core", {1e9, 0, 0}, {}, {}, {}, "Scripted");
    EXPECT_TRUE(moved()) << "made";
    EXPECT_GE(seen, 1u);
    OBJHANDLE tank = Spawn(w, "Tank", {1e9, 10, 0}, {}, {}, {}, "Scripted");
    OBJHANDLE pod = Spawn(w, "Pod", {1e9, 40, 0}, {}, {}, {}, "Scripted");
    moved();
    VESSEL* C = w.Interface(core);
    VESSEL* T = w.Interface(tank);
    ATTACHMENTHANDLE bay = T->GetAttachmentHandle(false, 0);
    ATTACHMENTHANDLE base = w.Interface(pod)->GetAttachmentHandle(true, 0);
    w.RunFrames(3);
    EXPECT_FALSE(moved()) << "frames";

    ASSERT_EQ(C->Dock(tank, 0, 0), 0);
    EXPECT_TRUE(moved()) << "docked";
    EXPECT_NE(C->Dock(tank, 0, 0), 0);
    EXPECT_FALSE(moved()) << "a refused dock";
    ASSERT_TRUE(T->AttachChild(pod, bay, base));
    EXPECT_TRUE(moved()) << "attached";
    EXPECT_FALSE(T->AttachChild(pod, bay, base));
    EXPECT_FALSE(moved()) << "a refused attachment";
    ASSERT_TRUE(T->DetachChild(bay, 0.0));
    EXPECT_TRUE(moved()) << "detached";
    ASSERT_TRUE(C->Undock(0));
    EXPECT_TRUE(moved()) << "undocked";
    EXPECT_FALSE(C->Undock(0));
    EXPECT_FALSE(moved()) << "undocking a free port";

    w.Delete(pod);
    EXPECT_FALSE(moved()) << "a deletion waits for the end of the frame";
    w.Frame();
    EXPECT_TRUE(moved()) << "deleted";
    SetScript({});
}
