// The autopilot's stack mode: the same two layers as the plain autopilot, but
// tuned to what the vessel's RCS can do to the body it pushes. From the
// angular acceleration of each axis (worked out when the stack changes) it
// commands no rate the stack could not brake to a stop at the target, and it
// scales the rate controllers' errors so that a heavy stack answers them as
// briskly as the lone vessel does. Rates in degrees per second, angles in
// degrees, accelerations in degrees per second squared.
#pragma once

#include "hostapi.h"
#include "rate_command.h"

namespace attitude {

// Share of an axis' acceleration the approach plans to brake with; the rest
// is margin for the rate loop's lag and for the axes a turn mixes.
constexpr double kBrakingShare = 0.5;
// What a full output of a rate controller stands for in the mode [deg/s^2]:
// the controllers' gains then mean the same on any stack.
constexpr double kReferenceAcceleration = 0.1;
// Near the target the rate follows the error, 1/s, slower than the rate loop
// (with the default gain 5 / s x 0.1 = 0.5 / s) so that the two settle together
// without overshoot.
constexpr double kApproachGain = 0.15;

// Per axis (pitch, yaw, roll) what the mode knows of the stack.
struct StackAuthority {
    bool valid = false;               // false: no usable model; the plain law flies
    double accel[3] = {0, 0, 0};      // [deg/s^2] at full level, weaker sense of the axis
    double gainScale[3] = {1, 1, 1};  // multiplies the rate errors the RCS controllers see
};

// Authority from the angular accelerations [deg/s^2] of each axis' positive
// group (the one that raises the axis' rate: pitch up, yaw left, bank right)
// and negative group at full level, each as its component on that axis. An
// axis whose groups do not both turn it the right way leaves it invalid.
StackAuthority AuthorityFromAccelerations(const double positive[3], const double negative[3]);

// Rate for error e [deg] that opposes it and that the axis can brake to a
// stop at zero error with acceleration brake [deg/s^2]: the least of
// steadyRate, sqrt(2 brake |e|) and kApproachGain |e|.
double BrakingRate(double e, double brake, double steadyRate);

// Commanded rates [deg/s] from the pitch and yaw errors [deg] of the
// reference stage and the measured roll rate [deg/s]: the nose turns
// straight at the target, about the body axis at right angles to both, at
// the steady rate or, nearer, as fast as the turn can still be braked to a
// stop there with kBrakingShare of that axis' acceleration, and at last in
// proportion to the error. The roll rate is only damped, as in the plain
// law. A turn with roll in it would cost the long stack a steady torque
// against its own spin; the nose turn has none.
VECTOR3 StackRates(double pitchErr, double yawErr, double rollRate, const SlewSettings& s,
                   const StackAuthority& a);

// Commanded rates [deg/s] for a hold of a target that may itself turn (the
// orbital frames, a burn's attitude): the nose turn of StackRates on the
// pitch and yaw errors [deg], the roll error [deg] braked on the roll axis'
// own acceleration once the nose is within 5 deg of the target (a roll in
// the middle of the turn would cost the steady torque the nose turn avoids),
// and the target frame's own rate feedForward [deg/s, body axes] added.
VECTOR3 StackHoldRates(double pitchErr, double yawErr, double rollErr, const VECTOR3& feedForward,
                       const SlewSettings& s, const StackAuthority& a);

}  // namespace attitude
