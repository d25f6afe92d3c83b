/*
 * Works in plain sums over the vessels or thrusters of a stack and keeps nothing between calls.
 * The centre of mass is worked out first, because the tensor and the torque must be taken about
 * the same centre to be used together; the inverted tensor can then turn that torque into an
 * angular acceleration.
 */
#include "stack_inertia.h"

#include <cmath>

#include "math/vector_ops.h"

namespace stack {

VECTOR3 CentreOfMass(const std::vector<MassElement>& elements) {
    double m = 0.0;
    VECTOR3 c{0, 0, 0};
    for (const MassElement& e : elements) {
        m += e.mass;
        c = c + pmath::Scale(e.mass, e.pos);
    }
    return m > 0.0 ? pmath::Scale(1.0 / m, c) : VECTOR3{0, 0, 0};
}

MATRIX3 InertiaAbout(const std::vector<MassElement>& elements, const VECTOR3& centre) {
    MATRIX3 I = pmath::Scale(0.0, pmath::Identity());
    for (const MassElement& e : elements) {
        const MATRIX3 own = pmath::MakeMatrix(e.mass * e.pmi.x, 0, 0, 0, e.mass * e.pmi.y, 0, 0, 0, e.mass * e.pmi.z);
        const MATRIX3 turned = pmath::Mul(pmath::Mul(e.rot, own), pmath::Transpose(e.rot));
        const VECTOR3 d = e.pos - centre;
        const double d2 = pmath::Dot(d, d);
        // A 1000 kg vessel offset by (0, 0, 2) has d2 = 4 and adds 4000 kg m^2 about x and about
        // y, but nothing about z.
        const MATRIX3 offset = pmath::Scale(
            e.mass, pmath::MakeMatrix(d2 - d.x * d.x, -d.x * d.y, -d.x * d.z, -d.y * d.x, d2 - d.y * d.y, -d.y * d.z,
                                      -d.z * d.x, -d.z * d.y, d2 - d.z * d.z));
        I = pmath::Add(I, pmath::Add(turned, offset));
    }
    return I;
}

VECTOR3 TorqueAbout(const std::vector<ForceAt>& forces, const VECTOR3& centre) {
    VECTOR3 t{0, 0, 0};
    for (const ForceAt& f : forces) t = t + pmath::Cross(f.force, f.pos - centre);
    return t;
}

bool Invert(const MATRIX3& m, MATRIX3& inverse) {
    const double c11 = m.m22 * m.m33 - m.m23 * m.m32;
    const double c12 = m.m23 * m.m31 - m.m21 * m.m33;
    const double c13 = m.m21 * m.m32 - m.m22 * m.m31;
    const double det = m.m11 * c11 + m.m12 * c12 + m.m13 * c13;
    // An empty element list gives a zero tensor, so its determinant of 0 ends here; inverse then
    // keeps the caller's value.
    if (!std::isfinite(det) || det == 0.0) return false;
    const double k = 1.0 / det;
    inverse = pmath::MakeMatrix(k * c11, k * (m.m13 * m.m32 - m.m12 * m.m33), k * (m.m12 * m.m23 - m.m13 * m.m22),
                                k * c12, k * (m.m11 * m.m33 - m.m13 * m.m31), k * (m.m13 * m.m21 - m.m11 * m.m23),
                                k * c13, k * (m.m12 * m.m31 - m.m11 * m.m32), k * (m.m11 * m.m22 - m.m12 * m.m21));
    return true;
}

}  // namespace stack
