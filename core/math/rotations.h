// Elementary rotations and the one Euler convention of the vessel: a triple
// (α, β, γ) about x, y, z whose matrix is FrameRotX(α)·FrameRotY(β)·FrameRotZ(γ).
// Angles in radians. Components are used as written: no handedness correction.
#pragma once

#include "hostapi.h"

namespace pmath {

// Frame rotations: express a vector in a frame turned by t about the axis.
// FrameRotX(t) = [1, 0, 0; 0, c, s; 0, -s, c] and likewise for y and z.
MATRIX3 FrameRotX(double t);
MATRIX3 FrameRotY(double t);
MATRIX3 FrameRotZ(double t);
// Frame rotation about axis 0, 1 or 2; any other index logs and throws
// "No such axis".
MATRIX3 FrameRot(int axis, double t);

// Returns FrameRotX(e.x)·FrameRotY(e.y)·FrameRotZ(e.z).
MATRIX3 EulerMatrix(const VECTOR3& e);
// Returns EulerMatrix(e)·v, applied right to left (z, then y, then x).
VECTOR3 RotateEuler(const VECTOR3& v, const VECTOR3& e);

// EulerMatrix of the last triple asked for, kept: a target that stays put
// costs its sines and cosines once, not every frame.
class EulerMatrixCache {
public:
    const MATRIX3& Of(const VECTOR3& e);

private:
    bool valid_ = false;
    VECTOR3 e_{0, 0, 0};
    MATRIX3 m_{};
};

// Active rotation by t about axis 0, 1 or 2 (the transpose of the frame
// rotation); any other index logs and throws "No such axis".
MATRIX3 AxisRotation(int axis, double t);
// Returns AxisRotation(i3, t3)·AxisRotation(i2, t2)·AxisRotation(i1, t1): the
// rotation listed first acts on a vector first.
MATRIX3 AxisSequenceMatrix(int i1, int i2, int i3, double t1, double t2, double t3);

// Euler triple of the frame whose z axis is along zdir and, when xdir is
// perpendicular to zdir, whose x axis is along xdir. Neither may be zero nor
// the two parallel.
VECTOR3 EulerFromAxes(const VECTOR3& zdir, const VECTOR3& xdir);
// Pitch, yaw and roll error angles toward the frame (zdir, xdir) given in
// vessel axes: the negation of EulerFromAxes.
VECTOR3 AxesErrorAngles(const VECTOR3& zdir, const VECTOR3& xdir);
// The pitch and yaw of AxesErrorAngles, with 0 for the roll, which would need
// the frame's x axis too.
VECTOR3 NoseErrorAngles(const VECTOR3& zdir);
// Its pitch and yaw from the unit direction u = Unit(zdir), one at a time.
double NosePitchError(const VECTOR3& u);
double NoseYawError(const VECTOR3& u);

// acos of the cosine of a and b when it is at least 0.01, else asin of the
// sine; so the result never exceeds π/2 and antiparallel vectors give 0.
double AngleBetween(const VECTOR3& a, const VECTOR3& b);

// (elevation asin(d.y/|d|), azimuth from +z signed by d.x, third angle
// asin(u.y/|u|) or 0 when u is exactly zero). d must not lie along ±y.
VECTOR3 DirectionAngles(const VECTOR3& d, const VECTOR3& u);

}  // namespace pmath
