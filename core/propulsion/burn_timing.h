// When a commanded burn delivers its velocity change: the thrust history that
// the reactor ramps and the burn monitor's cut-off give a burn of a known
// velocity change from a known mass, so that a burn can be started early
// enough to be centred on a chosen moment.
#pragma once

namespace propulsion {

// Seconds from ignition (the start of the reactor start-up) until the burn
// of commandedDeltaV m/s (> 0) from a stack of M0 kg has burnt the propellant
// of fraction of its velocity change (0..1, by the rocket equation). The
// thrust rises from 1000 N per engine by e every 35 s to full thrust, and
// the shutdown, begun where the cut-off predicts the commanded change, decays
// it by e every 70 s; the shutdown may begin during the start-up.
double TimeToDeltaVFraction(double commandedDeltaV, double M0, double fraction);

// Seconds from the start of the ullage burn until half of the velocity change
// is delivered: the 20 s ullage plus TimeToDeltaVFraction(.., 0.5).
double UllageToHalfDeltaV(double commandedDeltaV, double M0);

}  // namespace propulsion
