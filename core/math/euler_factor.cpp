#include "euler_factor.h"

#include <cmath>

#include "angles.h"
#include "math_error.h"
#include "rotations.h"
#include "vector_ops.h"

namespace pmath {
namespace {

// Below this |cos| (three different axes) or |sin| (repeated outer axis) of the
// middle angle the outer axes are taken as coinciding. Setting angle3 to 0 there
// costs at most about π times this in the rebuilt matrix.
constexpr double kGimbalLock = 1e-14;

// Maps atan2's −π onto π so that outer angles lie in (−π, π].
double Wrap(double a) { return a <= -kPi ? kPi : a; }

// Levi-Civita sign of the distinct axes (i, j, k): +1 for x-y-z order and its
// cyclic turns, −1 otherwise.
double Parity(int i, int j) { return (j - i + 3) % 3 == 1 ? 1.0 : -1.0; }

}  // namespace

// Derivation: relabel the axes so that (axis3, axis2, third axis) becomes
// (x, y, z). An even relabelling keeps every frame rotation's angle, an odd
// one negates it (the sine entries carry the permutation's sign); s below is
// that sign. In x-y-z order, r = Fx(a)·Fy(b)·Fz(c) has first row
// (cb·cc, cb·sc, −sb) and third column (−sb, sa·cb, ca·cb); in x-y-x order,
// r = Fx(a)·Fy(b)·Fx(c) has r11 = cb, first row (cb, sb·sc, −sb·cc) and first
// column (cb, sa·sb, ca·sb). The middle angle comes from atan2 of a length
// and a cosine (well conditioned everywhere, unlike asin or acos), angle3 from
// the column, and angle1 from what is left once the first two factors are
// taken off, so the rebuilt matrix stays exact to rounding even where angle3
// itself is poorly determined near gimbal lock.
EulerFactors FactorEuler(const MATRIX3& r, int axis3, int axis2, int axis1) {
    CheckAxis(axis3);
    CheckAxis(axis2);
    CheckAxis(axis1);
    if (axis2 == axis3 || axis2 == axis1) LogAndThrow("Euler axis sequence needs a middle axis unlike its neighbours");

    const int i = axis3, j = axis2, k = 3 - axis3 - axis2;
    const double s = Parity(i, j);  // sign of (i, j, k)
    EulerFactors f{};
    if (axis1 != axis3) {
        const double cosMid = std::hypot(At(r, i, i), At(r, i, j));
        f.angle2 = std::atan2(-s * At(r, i, k), cosMid);
        f.angle3 = cosMid > kGimbalLock ? Wrap(std::atan2(s * At(r, j, k), At(r, k, k))) : 0.0;
        // What remains is FrameRot(k, angle1).
        const MATRIX3 m = Mul(Transpose(FrameRot(j, f.angle2)), Mul(Transpose(FrameRot(i, f.angle3)), r));
        f.angle1 = Wrap(std::atan2(s * (At(m, i, j) - At(m, j, i)), At(m, i, i) + At(m, j, j)));
    } else {
        const double sinMid = std::hypot(At(r, i, j), At(r, i, k));
        f.angle2 = std::atan2(sinMid, At(r, i, i));
        f.angle3 = sinMid > kGimbalLock ? Wrap(std::atan2(At(r, j, i), s * At(r, k, i))) : 0.0;
        // What remains is FrameRot(i, angle1).
        const MATRIX3 m = Mul(Transpose(FrameRot(j, f.angle2)), Mul(Transpose(FrameRot(i, f.angle3)), r));
        f.angle1 = Wrap(std::atan2(s * (At(m, j, k) - At(m, k, j)), At(m, j, j) + At(m, k, k)));
    }
    return f;
}

}  // namespace pmath
