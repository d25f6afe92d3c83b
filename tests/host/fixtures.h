// Shared helpers of the host tests: worlds with only the Earth, and small
// vessel classes defined in code.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "world.h"

namespace hosttest {

constexpr double kEarthGM = 3.986004418e14;
constexpr double kEarthR = 6371000.0;

// A world holding the Earth alone (fixed, with its atmosphere).
host::WorldConfig EarthOnly(double step = 0.1);
// The default solar system, modules from the build's modules folder.
host::WorldConfig Solar(double step = 0.1);
// A world whose only body is a speck of dust ("Dust", GM 1e-9) far away, so
// that a vessel feels (almost) nothing but its own forces.
host::WorldConfig DeepSpace(double step = 0.05);

inline double Norm(const VECTOR3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// A vessel class whose behaviour is given by functions, for tests that need
// a particular set-up or callback. Register under a name with Register().
struct Scripted : VESSEL3 {
    Scripted(OBJHANDLE h, int fm) : VESSEL3(h, fm) {}
    void clbkSetClassCaps(FILEHANDLE cfg) override;
    void clbkPreStep(double simt, double dt, double mjd) override;
    void clbkPostStep(double simt, double dt, double mjd) override;
    void clbkPostCreation() override;
    void clbkLoadStateEx(FILEHANDLE scn, void* status) override;
    void clbkDockEvent(int dock, OBJHANDLE mate) override;
    void clbkVisualCreated(VISHANDLE vis, int refcount) override;
    void clbkVisualDestroyed(VISHANDLE vis, int refcount) override;
};

struct Script {
    std::function<void(VESSEL*)> setup;
    std::function<void(VESSEL*, double, double, double)> preStep;
    std::function<void(VESSEL*, double, double, double)> postStep;
    std::function<void(VESSEL*)> postCreation;
    std::function<void(VESSEL*, FILEHANDLE, void*)> loadState;  // default: the host's reading
    std::function<void(VESSEL*, int, OBJHANDLE)> dockEvent;
    std::vector<std::string>* calls = nullptr;  // callback trace, if wanted
};

// The script every Scripted vessel made from now on uses.
void SetScript(const Script& s);
void Register(host::World& w, const std::string& className = "Scripted");

// A Scripted vessel (the class registered in w) made by setup alone, at rest
// 1e12 m from the Dust of a DeepSpace world; the script is cleared after.
OBJHANDLE SpawnFarOut(host::World& w, const std::string& name, std::function<void(VESSEL*)> setup);

}  // namespace hosttest
