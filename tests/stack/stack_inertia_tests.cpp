// The stack as one rigid body: centre of mass, inertia tensor and thruster
// torques in the core's frame, against values worked out by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "stack/stack_inertia.h"

namespace {

void ExpectMatrixNear(const MATRIX3& a, const MATRIX3& b, double tol) {
    const double x[9] = {a.m11, a.m12, a.m13, a.m21, a.m22, a.m23, a.m31, a.m32, a.m33};
    const double y[9] = {b.m11, b.m12, b.m13, b.m21, b.m22, b.m23, b.m31, b.m32, b.m33};
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(x[i], y[i], tol) << "element " << i;
}

TEST(StackInertia, PrincipalMomentsTurnedAndShiftedToTheCommonCentre) {
    // Two 1000 kg points 10 m apart on z, and a 2000 kg body at their middle
    // with moments (1, 2, 3) m^2 per kg, its x axis along the core's y:
    // about the centre I_xx = I_yy = 2 x 1000 x 5^2 + 2000 x (2 or 1), and
    // I_zz = 2000 x 3; no products of inertia.
    std::vector<stack::MassElement> body(3);
    body[0].mass = 1000;
    body[0].pos = {0, 0, 5};
    body[1].mass = 1000;
    body[1].pos = {0, 0, -5};
    body[2].mass = 2000;
    body[2].pmi = {1, 2, 3};
    body[2].rot = {0, -1, 0, 1, 0, 0, 0, 0, 1};  // own x -> core y, own y -> core -x
    const VECTOR3 c = stack::CentreOfMass(body);
    EXPECT_NEAR(c.x, 0.0, 1e-12);
    EXPECT_NEAR(c.z, 0.0, 1e-12);
    ExpectMatrixNear(stack::InertiaAbout(body, c), {50000 + 4000, 0, 0, 0, 50000 + 2000, 0, 0, 0, 6000}, 1e-9);

    // Moved off the middle, the points' centre shifts and the tensor with it:
    // 1000 kg at z = 0 and 3000 kg at z = 4 meet at z = 3, I_xx = 1000 x 9 +
    // 3000 x 1; an offset in x and z at once gives the product -m x z.
    std::vector<stack::MassElement> pair(2);
    pair[0].mass = 1000;
    pair[1].mass = 3000;
    pair[1].pos = {0, 0, 4};
    const VECTOR3 c2 = stack::CentreOfMass(pair);
    EXPECT_NEAR(c2.z, 3.0, 1e-12);
    EXPECT_NEAR(stack::InertiaAbout(pair, c2).m11, 12000.0, 1e-9);
    std::vector<stack::MassElement> skew(1);
    skew[0].mass = 10;
    skew[0].pos = {2, 0, 3};
    const MATRIX3 I = stack::InertiaAbout(skew, {0, 0, 0});
    EXPECT_NEAR(I.m13, -60.0, 1e-12);
    EXPECT_NEAR(I.m22, 130.0, 1e-12);
    EXPECT_EQ(stack::CentreOfMass({}).x, 0.0);
}

TEST(StackInertia, TorqueIsForceCrossLeverInTheHostsForm) {
    // A 200 N thruster pushing +y 4.5 m ahead of the centre: F x r =
    // (Fy rz, 0, -Fy rx) = (900, 0, 0), the sense that raises the pitch rate
    // in the host's left-handed frames. About its own point, nothing.
    const std::vector<stack::ForceAt> one{{{0, 200, 0}, {0, 0, 4.5}}};
    const VECTOR3 t = stack::TorqueAbout(one, {0, 0, 0});
    EXPECT_NEAR(t.x, 900.0, 1e-12);
    EXPECT_NEAR(t.y, 0.0, 1e-12);
    EXPECT_NEAR(t.z, 0.0, 1e-12);
    EXPECT_NEAR(stack::TorqueAbout(one, {0, 0, 4.5}).x, 0.0, 1e-12);
    // A couple turns alike about any centre.
    const std::vector<stack::ForceAt> couple{{{0, 200, 0}, {0, 0, 4.5}}, {{0, -200, 0}, {0, 0, -4.5}}};
    EXPECT_NEAR(stack::TorqueAbout(couple, {1, 2, -30}).x, 1800.0, 1e-9);
}

TEST(StackInertia, InverseOrRefusal) {
    const MATRIX3 m{2, 0, 1, 0, 4, 0, 1, 0, 3};  // det = 2*12 + 1*(-4) = 20
    MATRIX3 inv;
    ASSERT_TRUE(stack::Invert(m, inv));
    ExpectMatrixNear(inv, {0.6, 0, -0.2, 0, 0.25, 0, -0.2, 0, 0.4}, 1e-15);
    EXPECT_FALSE(stack::Invert({1, 2, 3, 2, 4, 6, 0, 0, 1}, inv));
    EXPECT_FALSE(stack::Invert({0, 0, 0, 0, 0, 0, 0, 0, 0}, inv));
}

}  // namespace
