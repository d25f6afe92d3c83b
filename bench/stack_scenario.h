// The default mission's stack (the Pelmarin with two Brantovelmisar docked
// ahead of it) in a circular 400 km orbit, as the frame benchmarks fly it.
#pragma once

#include <string>

namespace bench {

// pelmarinLines are the Pelmarin's own state lines.
inline std::string StackScenario(const std::string& pelmarinLines) {
    return "BEGIN_ENVIRONMENT\n  SYSTEM Sol\n  DATE 51982.0\nEND_ENVIRONMENT\nBEGIN_SHIPS\n"
           "Pelmarin-1:Pelmarin\n  STATUS Orbiting Earth\n  POS 6771000 0 0\n  VEL 0 0 7672.598\n"
           "  ATT 0 0 0\n  ANGVEL 0 0 0\n  FUEL 0:59400 1:3600\n  DOCK 0:Tank-1:1\n" +
           pelmarinLines +
           "END\n"
           "Tank-1:Brantovelmisar\n  STATUS Orbiting Earth\n  FUEL 0:69900 1:100\n  DOCK 1:Pelmarin-1:0\n"
           "  DOCK 0:Tank-2:1\nEND\n"
           "Tank-2:Brantovelmisar\n  STATUS Orbiting Earth\n  FUEL 0:69900 1:100\n  DOCK 1:Tank-1:0\nEND\n"
           "END_SHIPS\n";
}

// Engines at full thrust, the autopilot on and tracking the Sun.
inline const char* kBurning = "  NOMINAL\n  THRUST 111000\n  INITMASS 279500\n  RATE_DAP\n  TRACK SUN\n";
// Engines off, the autopilot holding the Sun.
inline const char* kCoasting = "  RATE_DAP\n  TRACK SUN\n";

}  // namespace bench
