// hostsim fly: a scenario flown by hand in a terminal, in real time (times the
// time acceleration). The focused vessel's HUD is redrawn live with the host's
// view beside it; keys go to the vessel, an input box it opens becomes a
// prompt line, and a mission script may act alongside the pilot.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct FlyOptions {
    std::string scenario;
    std::string script;
    double dt = 0.1;        // base step [s]
    double accel = 1.0;     // time acceleration at the start
    std::string save;       // where w writes the state (default: fly-save.scn)
    std::string log;        // empty: beside the save, else named after the scenario
    std::string modules;    // empty: the default folders
    std::string telemetry;  // empty: none; else as hostsim run writes it
    double every = 10.0;    // telemetry interval [s]
    std::vector<std::string> telemetryState;
    bool telemetryPointing = false;
    bool telemetryPower = false;
};

// Flies until the pilot quits (q or Ctrl-C) or a signal (SIGINT, SIGTERM,
// SIGHUP) arrives; the terminal is restored on every way out. Returns the
// exit status (0, or 130 after a signal); throws InputError or
// host::HostError on bad input, before the screen is taken over when it can.
int Fly(const FlyOptions& opt);

}  // namespace hostsim
