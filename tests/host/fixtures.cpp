/*
 * Builds the world configurations the host tests run in and a vessel class whose callbacks forward
 * to functions held in one shared script. Register ties Init and Exit to a class name, so creating
 * a vessel of that class makes a Scripted, whose callbacks then look up the current script. A test
 * therefore sets its script before creating the vessel and clears it when done.
 */
#include "fixtures.h"

namespace hosttest {

namespace {
// Read at each callback, not stored per vessel: replacing it also changes Scripted vessels that
// already exist.
Script g_script;

void Trace(const std::string& what) {
    if (g_script.calls) g_script.calls->push_back(what);
}

VESSEL* Init(OBJHANDLE h, int fm) {
    Trace("ovcInit");
    return new Scripted(h, fm);
}
void Exit(VESSEL* v) {
    // The name is read before the delete, while the vessel still exists.
    Trace(std::string("ovcExit ") + v->GetName());
    delete v;
}
}  // namespace

host::WorldConfig EarthOnly(double step) {
    host::WorldConfig cfg;
    host::BodySpec earth = host::DefaultSolarSystem()[1];
    // Without parent and orbit the Earth stays fixed, as the Sun is not in this world.
    earth.parent.clear();
    earth.orbitRadius = 0;
    earth.orbitPeriod = 0;
    cfg.bodies = {earth};
    cfg.step = step;
    cfg.modulesDir = TEST_MODULES_DIR;
    return cfg;
}

host::WorldConfig DeepSpace(double step) {
    host::WorldConfig cfg;
    host::BodySpec dust;
    dust.name = "Dust";
    // At 1e12 m this pulls with 1e-9 / 1e24 = 1e-33 m/s^2.
    dust.GM = 1e-9;
    dust.radius = 1.0;
    cfg.bodies = {dust};
    cfg.step = step;
    cfg.modulesDir = TEST_MODULES_DIR;
    return cfg;
}

host::WorldConfig Solar(double step) {
    host::WorldConfig cfg;
    cfg.step = step;
    cfg.modulesDir = TEST_MODULES_DIR;
    return cfg;
}

void Scripted::clbkSetClassCaps(FILEHANDLE) {
    Trace("clbkSetClassCaps");
    if (g_script.setup) g_script.setup(this);
}
void Scripted::clbkPreStep(double simt, double dt, double mjd) {
    if (g_script.preStep) g_script.preStep(this, simt, dt, mjd);
}
void Scripted::clbkPostStep(double simt, double dt, double mjd) {
    if (g_script.postStep) g_script.postStep(this, simt, dt, mjd);
}
void Scripted::clbkPostCreation() {
    Trace("clbkPostCreation");
    if (g_script.postCreation) g_script.postCreation(this);
}
void Scripted::clbkLoadStateEx(FILEHANDLE scn, void* status) {
    if (g_script.loadState)
        g_script.loadState(this, scn, status);
    else
        VESSEL3::clbkLoadStateEx(scn, status);
}
void Scripted::clbkDockEvent(int dock, OBJHANDLE mate) {
    Trace("clbkDockEvent " + std::string(GetName()) + " " + std::to_string(dock) + (mate ? " mate" : " none"));
    if (g_script.dockEvent) g_script.dockEvent(this, dock, mate);
}
void Scripted::clbkVisualCreated(VISHANDLE, int) { Trace("clbkVisualCreated"); }
void Scripted::clbkVisualDestroyed(VISHANDLE, int) { Trace(std::string("clbkVisualDestroyed ") + GetName()); }

// Copies the functions but only the pointer in calls, so that vector must outlive the script.
void SetScript(const Script& s) { g_script = s; }

void Register(host::World& w, const std::string& className) { w.RegisterClass(className, {&Init, &Exit}); }

OBJHANDLE SpawnFarOut(host::World& w, const std::string& name, std::function<void(VESSEL*)> setup) {
    Script sc;
    sc.setup = std::move(setup);
    SetScript(sc);
    host::VesselSpawn s;
    s.name = name;
    s.className = "Scripted";
    s.refBody = "Dust";
    s.rpos = {1e12, 0, 0};
    OBJHANDLE h = w.CreateVessel(s);
    // Setup has run inside CreateVessel; clearing also drops any script the caller had set before.
    SetScript({});
    return h;
}

}  // namespace hosttest
