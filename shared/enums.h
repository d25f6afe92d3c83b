// Enumerations both vessel modules use; their numbers appear in scenario files.
#pragma once

// Common state of the three main engines.
enum EngineState : int {
    OFF = 0,
    ULLAGE_BURN = 1,
    STARTUP = 2,
    NOMINAL = 3,
    SHUTDOWN = 4,
    MELTDOWN = 5,
};

// True while the engines produce thrust.
inline bool EnginesThrusting(EngineState s) { return s == STARTUP || s == NOMINAL || s == SHUTDOWN; }

// State of one deployable part; its position runs from 0 (stowed) to 1 (deployed).
enum DeployState : int {
    DEPLOYED = 0,
    STOWED = 1,
    DEPLOYING = 2,
    STOWING = 3,
};

enum HudPage : int {
    LAUNCH = 0,
    CHECKOUT = 1,
    ENGINE_CONTROL = 2,
    DAP_CONFIG = 3,
    POWER_CONTROL = 4,
};
