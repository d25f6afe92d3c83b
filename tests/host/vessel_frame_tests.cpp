// The vessel interface's reads of a vessel's attitude, place, motion and air,
// which take short cuts for a stack's root, against the stack's own state.
#include <gtest/gtest.h>

#include <string>

#include "fixtures.h"
#include "internal.h"

using namespace host;
using namespace hosttest;

// Every member of a stack, the root at its origin and a member off it, reads
// its attitude, place and motion (and the air it flies in) through the vessel
// interface exactly as the stack holds them, from its reference, from the
// body that reference orbits and from one that orbits the reference.
TEST(VesselFrame, EveryMemberReadsItsStateAsTheStackHoldsIt) {
    World w(Solar(0.1));
    World::Impl& impl = w.impl();
    const Body* bodies[] = {impl.BodyByName("Earth"), impl.BodyByName("Sun"), impl.BodyByName("Moon")};
    const double r0 = 6371000.0 + 200000.0;  // the default Earth's air ends 200 km up
    for (double up : {-150000.0, -1.0, -1e-3, 1e-3, 1.0, 200000.0}) {
        auto spawn = [&](const std::string& name, double dx) {
            VesselSpawn s;
            s.name = name + std::to_string(up);
            s.className = "Probe";
            s.rpos = {r0 + up + dx, 0, 0};
            s.rvel = {0, 0, 7700};
            s.arot = {0.3, -1.1, 2.0};
            s.vrot = {0.01, 0.02, -0.03};
            return w.CreateVessel(s);
        };
        const OBJHANDLE a = spawn("A", 0), b = spawn("B", 30);
        w.Dock(a, 0, b, 1);
        // Where they were placed (the root A still at up), and in flight.
        for (int frames : {0, 3}) {
            w.RunFrames(frames);
            for (OBJHANDLE h : {a, b}) {
                const VesselRec* v = impl.AsVessel(h);
                ASSERT_NE(v, nullptr);
                const VESSEL* iface = w.Interface(h);
                MATRIX3 R;
                iface->GetRotationMatrix(R);
                const MATRIX3 want = impl.VesselR(v);
                const double* got = &R.m11;
                for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], (&want.m11)[i]) << v->name << " element " << i;
                VECTOR3 g, og;
                iface->GetGlobalPos(g);
                oapiGetGlobalPos(h, &og);
                for (const VECTOR3& p : {g, og}) {
                    EXPECT_EQ(p.x, impl.VesselPos(v).x);
                    EXPECT_EQ(p.y, impl.VesselPos(v).y);
                    EXPECT_EQ(p.z, impl.VesselPos(v).z);
                }
                for (const Body* body : bodies) {
                    VECTOR3 p, u, op, ou;
                    iface->GetRelativePos(const_cast<Body*>(body), p);
                    iface->GetRelativeVel(const_cast<Body*>(body), u);
                    oapiGetRelativePos(h, const_cast<Body*>(body), &op);
                    oapiGetRelativeVel(h, const_cast<Body*>(body), &ou);
                    const VECTOR3 wp = impl.RelPos(v, body), wu = impl.RelVel(v, body);
                    for (const VECTOR3& x : {p, op}) {
                        EXPECT_EQ(x.x, wp.x) << v->name << " from " << body->name;
                        EXPECT_EQ(x.y, wp.y) << v->name << " from " << body->name;
                        EXPECT_EQ(x.z, wp.z) << v->name << " from " << body->name;
                    }
                    for (const VECTOR3& x : {u, ou}) {
                        EXPECT_EQ(x.x, wu.x) << v->name << " from " << body->name;
                        EXPECT_EQ(x.y, wu.y) << v->name << " from " << body->name;
                        EXPECT_EQ(x.z, wu.z) << v->name << " from " << body->name;
                    }
                }
                const Body* ref = v->stack->ref;
                const VECTOR3 air = impl.RelVel(v, ref);
                const double rho = impl.AtmDensity(ref, impl.Altitude(v));
                const double q = rho > 0 ? 0.5 * rho * (air.x * air.x + air.y * air.y + air.z * air.z) : 0.0;
                EXPECT_EQ(iface->GetDynPressure(), q) << v->name;
                if (up < -1000) {
                    EXPECT_GT(iface->GetDynPressure(), 0.0) << v->name << " flies in the air";
                }
            }
        }
    }
}
