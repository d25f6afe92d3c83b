// Scenarios for the scaling rows of scripts/bench.sh: many lone probes, one
// Pelmarin with a chain of inline tanks, and many Pelmarin stacks with their
// RCS strings on, every vessel coasting on the same 400 km orbit, spread
// along it so that none comes near another.
#pragma once

#include <cmath>
#include <cstdio>
#include <string>

namespace bench {

constexpr double kOrbitRadius = 6771000;  // [m]
constexpr double kOrbitSpeed = 7672.598;  // [m/s]

// POS and VEL lines of a place at angle a [rad] along the orbit.
inline std::string OrbitPlace(double a) {
    char buf[160];
    std::snprintf(buf, sizeof buf, "  POS %.17g 0 %.17g\n  VEL %.17g 0 %.17g\n", kOrbitRadius * std::cos(a),
                  kOrbitRadius * std::sin(a), -kOrbitSpeed * std::sin(a), kOrbitSpeed * std::cos(a));
    return buf;
}

inline std::string Environment() {
    return "BEGIN_ENVIRONMENT\n  SYSTEM Sol\n  DATE 51982.0\nEND_ENVIRONMENT\nBEGIN_SHIPS\n";
}

inline double Angle(int i, int n) { return 2 * 3.14159265358979323846 * i / n; }

// n probes named Probe-1 ... Probe-n.
inline std::string ProbesScenario(int n) {
    std::string s = Environment();
    for (int i = 0; i < n; ++i) {
        s += "Probe-" + std::to_string(i + 1) + ":Probe\n  STATUS Orbiting Earth\n" + OrbitPlace(Angle(i, n)) +
             "  ATT 0 0 0\n  ANGVEL 0 0 0\n  FUEL 0:500\nEND\n";
    }
    return s + "END_SHIPS\n";
}

// A script that deletes every probe but Probe-1 at 1 s.
inline std::string DeleteAllButOneScript(int n) {
    std::string s;
    for (int i = 2; i <= n; ++i) s += "1 delete Probe-" + std::to_string(i) + "\n";
    return s;
}

// A coasting Pelmarin holding the Sun with the autopilot, its stack of
// `tanks` Brantovelmisar in a chain ahead of it; names get `suffix`.
inline std::string PelmarinStack(int tanks, double angle, const std::string& suffix, bool strings) {
    std::string s = "P" + suffix + ":Pelmarin\n  STATUS Orbiting Earth\n" + OrbitPlace(angle) +
                    "  ATT 0 0 0\n  ANGVEL 0 0 0\n  FUEL 0:59400 1:3600\n";
    if (tanks > 0) s += "  DOCK 0:T" + suffix + "-1:1\n";
    s += strings ? "  RATE_DAP\n  TRACK SUN\n  AUTORCS ON\n" : "  RATE_DAP\n  TRACK SUN\n";
    s += "END\n";
    for (int k = 1; k <= tanks; ++k) {
        const std::string me = "T" + suffix + "-" + std::to_string(k);
        s += me + ":Brantovelmisar\n  STATUS Orbiting Earth\n  FUEL 0:69900 1:100\n";
        s += "  DOCK 1:" + (k == 1 ? "P" + suffix : "T" + suffix + "-" + std::to_string(k - 1)) + ":0\n";
        if (k < tanks) s += "  DOCK 0:T" + suffix + "-" + std::to_string(k + 1) + ":1\n";
        s += "END\n";
    }
    return s;
}

// One Pelmarin with `tanks` inline tanks.
inline std::string TanksScenario(int tanks) {
    return Environment() + PelmarinStack(tanks, 0, "-1", false) + "END_SHIPS\n";
}

// n Pelmarin stacks of two tanks each, RCS strings on.
inline std::string StacksScenario(int n) {
    std::string s = Environment();
    for (int i = 0; i < n; ++i) s += PelmarinStack(2, Angle(i, n), "-" + std::to_string(i + 1), true);
    return s + "END_SHIPS\n";
}

}  // namespace bench
