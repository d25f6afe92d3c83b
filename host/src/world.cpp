// The world: time and the frame, vessel creation and deletion, modules, log,
// keyboard, input boxes and the HUD.
#include <dlfcn.h>

#include <algorithm>
#include <iterator>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>

#include "internal.h"

namespace host {

// Runs a world for its host program: it holds the clock, makes and takes down vessels, and passes
// keys, box answers and drawing requests on to the vessels' modules. Public calls that reach
// modules first put their world at the end of one shared list, whose last entry decides which
// world gCurrentWorld names. A vessel starts as a record with a stack of its own, gets its state,
// and then the interface its class's module makes. Each frame asks the modules for limits, runs
// pre-steps, physics and post-steps, and only then takes down the vessels marked for deletion.
World::Impl* gCurrentWorld = nullptr;

namespace {
// A world can stand in this list several times: once from its constructor and once more for each
// call in progress. With worlds A and B the list is [A, B]; during A.Frame() it is [A, B, A], so A
// is current, and afterwards [A, B] again.
std::vector<World*>& Worlds() {
    static std::vector<World*> worlds;
    return worlds;
}

// The last of Worlds() is the current one.
void CurrentChanged() {
    auto& ws = Worlds();
    // A cached copy of what the list says, so it must be renewed after every change to the list;
    // otherwise the free functions would act on the wrong world.
    gCurrentWorld = ws.empty() ? nullptr : &ws.back()->impl();
}

// While a world calls into modules it is the current one, so the free
// functions they call act on it even when another world is alive.
class ActiveWorld {
public:
    explicit ActiveWorld(World* w) : w_(w) {
        Worlds().push_back(w);
        CurrentChanged();
    }
    ~ActiveWorld() {
        auto& ws = Worlds();
        // Searched from the back so that the newest entry of this world goes and the one its
        // constructor made stays. Erasing by value rather than popping the last entry also copes
        // with a world that was added on top and is still alive.
        for (size_t i = ws.size(); i-- > 0;)
            if (ws[i] == w_) {
                ws.erase(ws.begin() + static_cast<long>(i));
                break;
            }
        CurrentChanged();
    }
    // A copy would erase an entry it never added, so copying is ruled out.
    ActiveWorld(const ActiveWorld&) = delete;
    ActiveWorld& operator=(const ActiveWorld&) = delete;

private:
    World* w_;
};

// The name becomes part of a file path in FindClass, so it may hold no slash and no "..": "a.b"
// passes, "a..b" and "a/b" do not. With "lib" and ".so" the longest file name is 206 characters.
bool ValidClassName(const std::string& s) {
    if (s.empty() || s.size() > 200 || s == "." || s == "..") return false;
    for (char c : s) {
        bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
                  c == '-' || c == '.';
        if (!ok) return false;
    }
    return s.find("..") == std::string::npos;
}

// Names appear in scenario lines, so they must survive a round trip there.
MATERIAL DefaultMaterial() {
    MATERIAL m;
    m.diffuse = {1, 1, 1, 1};
    m.ambient = {1, 1, 1, 1};
    m.specular = {0, 0, 0, 1};
    m.emissive = {0, 0, 0, 1};
    m.power = 0;
    return m;
}
}  // namespace

bool ValidVesselName(const std::string& s) {
    if (s.empty() || s.size() > 255) return false;
    if (s.front() == ' ' || s.back() == ' ' || s.front() == '\t' || s.back() == '\t') return false;
    // Read as unsigned, so bytes of 0x80 and above (UTF-8 letters) pass; as signed values they
    // would be negative and fail the test against 0x20. Spaces may stand inside a name, but tabs
    // and line breaks may not stand anywhere in it.
    for (unsigned char c : s)
        if (c < 0x20 || c == 0x7F || c == '#') return false;
    return true;
}

void World::Impl::LogRefusal(const VesselRec* v, const char* op) {
    // The insert fails when this vessel and operation have been reported before. Another operation
    // of the same vessel, or the same one of another vessel, still gets its own line.
    if (!refusals.insert({v, op}).second) return;
    WriteLog(std::string(op) + " of " + v->name +
             " refused a non-finite or out-of-range value; the previous value is kept (logged once)");
}

// Only the upper end is limited here. The constructor and SetTimeAcceleration refuse zero,
// negative and non-finite factors before they call it, and the flag holds for the whole world, so
// later excesses are capped without a line.
double World::Impl::CappedAcceleration(double x) {
    if (x <= kMaxTimeAcceleration) return x;
    if (!accelCapLogged) {
        accelCapLogged = true;
        char buf[160];
        std::snprintf(buf, sizeof buf, "Time acceleration %g is above the maximum %g; %g is used (logged once)", x,
                      kMaxTimeAcceleration, kMaxTimeAcceleration);
        WriteLog(buf);
    }
    return kMaxTimeAcceleration;
}

// Mean elements referred to the ecliptic and equinox of J2000. The Earth
// follows the Earth-Moon barycentre's elements (Standish, valid 1800-2050;
// the Earth itself is at most 4700 km from it); the Moon follows its mean
// orbit with the regression of the node and the advance of the perigee (mean
// longitude 218.3164477 deg, perigee 83.3530513 deg, node 125.04452 deg at
// J2000, rates of date less the precession of 5029.0966"/century).
std::vector<BodySpec> DefaultSolarSystem() {
    constexpr double kDeg = kPi / 180.0;
    constexpr double kCentury = 36525.0 * 86400.0;  // [s]
    constexpr double kAU = 1.495978707e11;          // [m]
    // Rates "of date" are counted from an equinox that itself moves by about 1.397 degrees a
    // century. Taking this off gives rates against the fixed J2000 equinox, which the angles at
    // epoch also refer to.
    constexpr double kPrecession = 5029.0966 / 3600.0;  // [deg/century]
    std::vector<BodySpec> b(3);
    b[0].name = "Sun";
    b[0].type = OBJTP_STAR;
    b[0].GM = 1.32712440018e20;
    b[0].radius = 6.957e8;
    // Mass is derived from GM, the better known figure, so that the two agree for each body.
    b[0].mass = b[0].GM / kG;
    b[1].name = "Earth";
    b[1].type = OBJTP_PLANET;
    b[1].GM = 3.986004418e14;
    b[1].radius = 6371000.0;
    b[1].mass = b[1].GM / kG;
    b[1].atmosphere = true;
    b[1].seaLevelPressure = 101325.0;
    b[1].scaleHeight = 7000.0;
    b[1].atmosphereTop = 200000.0;
    b[1].parent = "Sun";
    b[1].epochMJD = 51544.5;
    b[1].orbitRadius = 1.00000261 * kAU;
    // The mean longitude's rate in degrees per century, turned into the time of one revolution:
    // 360 / 35999.37 of a century is about 365.256 days, given in seconds.
    b[1].orbitPeriod = 360.0 / 35999.37244981 * kCentury;
    b[1].longitudeAtEpoch = 100.46457166 * kDeg;
    b[1].eccentricity = 0.01671123;
    b[1].inclination = 0.0;  // the ecliptic of J2000 (-0.00001531 deg)
    b[1].periapsisLongitude = 102.93768193 * kDeg;
    b[1].periapsisRate = 0.32327364 * kDeg / kCentury;
    b[2].name = "Moon";
    b[2].type = OBJTP_PLANET;
    b[2].GM = 4.9048695e12;
    b[2].radius = 1737400.0;
    b[2].mass = b[2].GM / kG;
    b[2].parent = "Earth";
    b[2].epochMJD = 51544.5;
    b[2].orbitRadius = 384399000.0;
    // 481267.881 less 1.397 degrees a century gives about 27.3217 days, the Moon's period against
    // the stars rather than against the moving equinox.
    b[2].orbitPeriod = 360.0 / (481267.88123421 - kPrecession) * kCentury;
    b[2].longitudeAtEpoch = 218.3164477 * kDeg;
    b[2].eccentricity = 0.0549;
    b[2].inclination = 5.145 * kDeg;
    b[2].ascendingNode = 125.04452 * kDeg;
    // Negative because the node moves backwards: about -1935.5 degrees a century, one turn in some
    // 18.6 years. The perigee's rate below is positive, about 4067.6 degrees a century, one turn
    // in some 8.85 years.
    b[2].nodeRate = (-1934.136261 - kPrecession) * kDeg / kCentury;
    b[2].periapsisLongitude = 83.3530513 * kDeg;
    b[2].periapsisRate = (4069.0137287 - kPrecession) * kDeg / kCentury;
    return b;
}

void CircularOrbit(double GM, double radius, double altitude, VECTOR3& rpos, VECTOR3& rvel) {
    double r = radius + altitude;
    rpos = {r, 0, 0};
    // The velocity is at right angles to the position, at the speed where gravity just supplies
    // the turn. For the Earth at an altitude of 400 km, r is 6771000 m and the speed about 7673
    // m/s. A radius or GM that is not positive gives a vessel at rest instead of a division by
    // zero or the root of a negative number.
    rvel = {0, 0, r > 0 && GM > 0 ? std::sqrt(GM / r) : 0.0};
}

// ---------------------------------------------------------------------------
// Impl helpers
// ---------------------------------------------------------------------------

void World::Impl::WriteLog(const std::string& line) {
    // Log() and LogContains() read this list, so they find nothing while keepLog is off, whatever
    // went to the file, the error stream or the listener. The time stamp goes to the file alone.
    if (cfg.keepLog) log.push_back(line);
    if (logFile.is_open()) {
        if (cfg.logFileTimes) {
            char t[32];
            std::snprintf(t, sizeof t, "[%9.1f] ", simt);
            logFile << t;
        }
        logFile << line << '\n';
        // Flushed line by line so that the last lines before a crash inside a module are not lost
        // in the buffer.
        logFile.flush();
    }
    if (cfg.echoLog) std::cerr << line << '\n';
    if (listener) {
        try {
            listener(line);
        } catch (...) {
            // A failing listener must not take the simulation down.
        }
    }
}

Body* World::Impl::BodyByName(const std::string& name) const {
    for (auto& b : bodies)
        if (b->name == name) return b.get();
    return nullptr;
}

VesselRec* World::Impl::VesselNamed(const std::string& name) const {
    // Dead records are passed over, so a name is free again as soon as its vessel has been taken
    // down. A vessel merely marked for deletion still holds its name.
    for (auto& v : vessels)
        if (v->alive && v->name == name) return v.get();
    return nullptr;
}

ClassEntry* World::Impl::FindClass(const std::string& className) {
    auto it = classes.find(className);
    // Classes given to RegisterClass are found here too, before the name check and the search on
    // disk, so they take precedence over a module file of the same name. A failed search is not
    // remembered: the next call looks in the folder again.
    if (it != classes.end()) return it->second.get();
    std::string dir = cfg.modulesDir.empty() ? std::string("modules") : cfg.modulesDir;
    if (!ValidClassName(className))
        throw HostError("invalid vessel class name \"" + className + "\" (modules folder " + dir + ")");
    std::string path;
    for (const std::string& cand : {dir + "/lib" + className + ".so", dir + "/" + className + ".so"}) {
        std::error_code ec;
        // With an error code the test does not throw; a path that cannot be examined counts as
        // absent and the next candidate is tried.
        if (std::filesystem::is_regular_file(cand, ec)) {
            path = cand;
            break;
        }
    }
    if (path.empty())
        throw HostError("no module for vessel class " + className + ": neither lib" + className + ".so nor " +
                        className + ".so in folder " + dir);
    // RTLD_NOW makes a missing symbol fail here, with a message, rather than at the first call in
    // the middle of a frame. RTLD_LOCAL keeps one module's symbols from serving others, which
    // matters because every module defines the same entry points.
    void* dl = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!dl) {
        const char* e = dlerror();
        throw HostError("cannot load module of class " + className + " from " + path + " (folder " + dir +
                        "): " + (e ? e : "unknown error"));
    }
    auto init = reinterpret_cast<VesselInitFunc>(dlsym(dl, "ovcInit"));
    auto exitf = reinterpret_cast<VesselExitFunc>(dlsym(dl, "ovcExit"));
    if (!init || !exitf) {
        dlclose(dl);
        throw HostError("module " + path + " of class " + className + " (folder " + dir + ") lacks entry point " +
                        (init ? "ovcExit" : "ovcInit"));
    }
    auto entry = std::make_unique<ClassEntry>();
    entry->name = className;
    entry->init = init;
    entry->exit = exitf;
    // This entry point and the next are optional: dlsym gives null when the module lacks them, and
    // AskFrameLimits and VesselPower test for that before calling.
    entry->frameLimits = reinterpret_cast<VesselFrameLimitsFunc>(dlsym(dl, kVesselFrameLimitsEntry));
    entry->power = reinterpret_cast<VesselPowerFunc>(dlsym(dl, kVesselPowerEntry));
    entry->dl = dl;
    std::string info = "Module " + className + " loaded from " + path;
    try {
        if (auto date = reinterpret_cast<const char* (*)()>(dlsym(dl, "ModuleDate"))) {
            const char* d = date();
            // At most 64 characters are read, so a date without a terminator near its start cannot
            // run on into the log line.
            if (d) info += std::string(", date ") + std::string(d, strnlen(d, 64));
        }
        if (auto ver = reinterpret_cast<int (*)()>(dlsym(dl, "GetModuleVersion")))
            info += ", interface version " + std::to_string(ver());
    } catch (...) {
        info += " (its identification functions failed)";
    }
    WriteLog(info);
    // Taken before ownership moves into the map. The entry itself does not move, so vessels can
    // keep this pointer as their cls.
    ClassEntry* raw = entry.get();
    classes[className] = std::move(entry);
    return raw;
}

VesselRec* World::Impl::NewVessel(const std::string& name, const std::string& className) {
    // Name and class are settled before a record exists, so a refusal here leaves no half-made
    // vessel in the list. The new record has no module interface yet; CreateVessel sets that once
    // init has succeeded.
    if (!ValidVesselName(name)) throw HostError("invalid vessel name \"" + name + "\"");
    if (VesselNamed(name)) throw HostError("a vessel named " + name + " exists already");
    ClassEntry* cls = FindClass(className);
    auto v = std::make_unique<VesselRec>();
    v->world = this;
    v->name = name;
    v->className = className;
    v->cls = cls;
    v->order = nextOrder++;
    ++stackGeneration;
    NewStack(v.get());
    VesselRec* raw = v.get();
    vessels.push_back(std::move(v));
    return raw;
}

const Mesh& World::Impl::MeshTemplate(const std::string& name) {
    auto it = meshTemplates.find(name);
    if (it != meshTemplates.end()) return *it->second;
    // Any mesh not declared has 32 groups, each with its own material.
    auto m = std::make_unique<Mesh>();
    m->name = name;
    for (UINT i = 0; i < 32; ++i) {
        m->groups.push_back(MESHGROUP{i});
        m->materials.push_back(DefaultMaterial());
    }
    // Stays good when the map grows, since the mesh is held by pointer, but only until
    // RegisterMesh replaces the template of that name. CreateVisual copies it at once.
    const Mesh& ref = *m;
    meshTemplates[name] = std::move(m);
    return ref;
}

void World::Impl::CreateVisual(VesselRec* v) {
    v->visual = std::make_unique<host::Visual>();
    v->visual->owner = v;
    // Each visual gets its own copies, in the order of the vessel's mesh list, so what a module
    // changes on one vessel's mesh does not reach the template or other vessels.
    for (const MeshEntry& e : v->meshes) v->visual->meshes.push_back(std::make_unique<Mesh>(MeshTemplate(e.name)));
    // Set before the callback so that World::Visual already gives the handle while the module is
    // told of it.
    v->visualLive = true;
    VISHANDLE vis = v->visual.get();
    Guard(v, "clbkVisualCreated", [&] { v->iface->clbkVisualCreated(vis, 1); });
}

// Takes a vessel down in an order its module can follow: joints are opened and the visual's end is
// announced while the interface still works, then exit is called, and only then are the interface,
// the stack, the input box and the focus cleared. A second call for the same vessel does nothing.
// With dockEvents false, as for a failed spawn or the world's end, the other vessels of the stack
// are not notified from here.
void World::Impl::DestroyNow(VesselRec* v, bool dockEvents) {
    if (!v->alive) return;
    ++stackGeneration;
    v->deletePending = true;
    // Every vessel joined to this one learns that its stack changed: a dock
    // mate by clbkDockEvent(port, nullptr), any other (attached, or joined
    // further along) by clbkDockEvent(-1, nullptr).
    std::vector<VesselRec*> others;
    if (dockEvents && v->stack)
        for (VesselRec* m : v->stack->members)
            if (m != v) others.push_back(m);
    for (size_t i = 0; i < v->docks.size(); ++i) {
        if (VesselRec* mate = v->docks[i]->mate) {
            // A dock mate hears of the parting through UndockPort, so it leaves this list and is
            // not told twice. If v is docked to A and A to B, A is told with its port and B gets
            // the -1 event below.
            others.erase(std::remove(others.begin(), others.end(), mate), others.end());
            UndockPort(v, static_cast<int>(i), dockEvents);
        }
    }
    for (auto& a : v->attachParent)
        if (a->mate) DetachAttachment(a.get(), 0);
    for (auto& a : v->attachChild)
        if (a->mate) DetachAttachment(a.get(), 0);
    for (VesselRec* m : others)
        if (m->alive && m->iface && !m->deletePending)
            Guard(m, "clbkDockEvent", [&] { m->iface->clbkDockEvent(-1, nullptr); });
    if (v->visualLive && v->iface) {
        VISHANDLE vis = v->visual.get();
        Guard(v, "clbkVisualDestroyed", [&] { v->iface->clbkVisualDestroyed(vis, 1); });
    }
    v->visualLive = false;
    // A vessel whose init failed has no interface, so neither the visual's callback nor exit runs
    // for it.
    if (v->iface && v->cls && v->cls->exit) {
        VESSEL* iface = v->iface;
        Guard(v, "ovcExit", [&] { v->cls->exit(iface); });
    }
    v->iface = nullptr;
    v->alive = false;
    if (v->stack) {
        Stack* s = v->stack;
        s->members.erase(std::remove(s->members.begin(), s->members.end(), v), s->members.end());
        if (s->members.empty()) RemoveStack(s);
        v->stack = nullptr;
    }
    // Otherwise an answer given later would still run a callback that belongs to the vessel just
    // taken down.
    if (inputBox.open && inputBox.info.owner == v) inputBox = InputBoxState{};
    if (focus == v) {
        focus = nullptr;
        // The vessel asked for in pendingFocus comes first, then the first in the list that is
        // alive and not itself marked for deletion. If there is none, the focus stays null.
        if (VesselRec* f = AsVessel(pendingFocus)) focus = f;
        if (!focus)
            for (auto& o : vessels)
                if (o->alive && !o->deletePending) {
                    focus = o.get();
                    break;
                }
    }
}

void World::Impl::ProcessDeletions() {
    bool again = true, any = false;
    // Callbacks during a deletion may mark further vessels, even ones earlier in the list, so
    // passes repeat until one finds nothing. It ends because DestroyNow clears alive. An index is
    // used because it stays usable should a callback make the list grow.
    while (again) {
        again = false;
        for (size_t i = 0; i < vessels.size(); ++i) {
            VesselRec* v = vessels[i].get();
            if (v->alive && v->deletePending) {
                DestroyNow(v, true);
                again = any = true;
            }
        }
    }
    pendingFocus = nullptr;
    if (any) SweepDeparted();
}

void World::Impl::SweepDeparted() {
    // The records stay (a handle of a deleted vessel must still be found to
    // be one) but leave the list every frame walks.
    auto live = std::stable_partition(vessels.begin(), vessels.end(), [](const auto& v) { return v->alive; });
    std::move(live, vessels.end(), std::back_inserter(departed));
    vessels.erase(live, vessels.end());
}

// ---------------------------------------------------------------------------
// World
// ---------------------------------------------------------------------------

World::World(const WorldConfig& cfg) : impl_(std::make_unique<Impl>()) {
    Impl& w = *impl_;
    w.self = this;
    w.cfg = cfg;
    // Written as a negation so that NaN is refused as well: it compares false with everything.
    if (!(cfg.step > 0) || !std::isfinite(cfg.step)) throw HostError("the base step must be positive");
    if (!(cfg.timeAcceleration > 0) || !std::isfinite(cfg.timeAcceleration))
        throw HostError("the time acceleration must be positive");
    w.mjd0 = cfg.mjd;
    w.step = cfg.step;
    w.InitBodies();
    if (!cfg.logPath.empty()) {
        w.logFile.open(cfg.logPath, std::ios::out | std::ios::trunc);
        if (!w.logFile.is_open()) throw HostError("cannot open log file " + cfg.logPath);
    }
    // Comes after the log file is opened, so that a line about a capped factor reaches it.
    w.accel = w.CappedAcceleration(cfg.timeAcceleration);
    w.lastDt = w.step * w.accel;
    // Last of all: when anything above throws, no entry for a world that was never finished stays
    // in the list.
    Worlds().push_back(this);
    CurrentChanged();
}

World::~World() {
    Impl& w = *impl_;
    Worlds().push_back(this);  // current while its vessels are taken down
    CurrentChanged();
    for (auto& v : w.vessels)
        if (v->alive) w.DestroyNow(v.get(), false);
    // Modules are closed only after the vessels are down, because their exit functions and
    // interface code lie in them.
    for (auto& c : w.classes)
        if (c.second->dl) dlclose(c.second->dl);
    for (auto& c : w.retiredClasses)
        if (c->dl) dlclose(c->dl);
    auto& ws = Worlds();
    ws.erase(std::remove(ws.begin(), ws.end(), this), ws.end());
    CurrentChanged();
}

World* World::Current() {
    auto& ws = Worlds();
    return ws.empty() ? nullptr : ws.back();
}

void World::RegisterClass(const std::string& className, VesselClass cls) {
    if (className.empty() || !cls.init || !cls.exit) throw HostError("class " + className + " needs init and exit");
    auto e = std::make_unique<ClassEntry>();
    e->name = className;
    e->init = cls.init;
    e->exit = cls.exit;
    e->frameLimits = cls.frameLimits;
    e->power = cls.power;
    auto& slot = impl_->classes[className];
    // Vessels already made from the old entry still point to it and need its exit function, so it
    // is kept, with its module loaded, until the world ends.
    if (slot) impl_->retiredClasses.push_back(std::move(slot));
    slot = std::move(e);
}

void World::SetModulesDir(const std::string& dir) { impl_->cfg.modulesDir = dir; }

OBJHANDLE World::CreateVessel(const VesselSpawn& spawn) {
    ActiveWorld active(this);
    Impl& w = *impl_;
    Body* ref = w.BodyByName(spawn.refBody);
    if (!ref) throw HostError("vessel " + spawn.name + ": no body named " + spawn.refBody);
    if (!Finite(spawn.rpos) || !Finite(spawn.rvel) || !Finite(spawn.arot) || !Finite(spawn.vrot))
        throw HostError("vessel " + spawn.name + ": state values must be finite");
    VesselRec* v = w.NewVessel(spawn.name, spawn.className);
    // The state is set before init, so a module that asks for its place while it is being made
    // gets the spawn's values.
    w.SetVesselState(v, ref, spawn.rpos, spawn.rvel, EulerMatrix(spawn.arot), spawn.vrot);
    VESSEL* iface = nullptr;
    w.Guard(v, "ovcInit", [&] { iface = v->cls->init(v, 1); });
    if (!iface) {
        // The interface is still null, so this removes the record without calling the module's
        // exit. The name can be used again at once.
        w.DestroyNow(v, false);
        throw HostError("class " + spawn.className + " made no vessel for " + spawn.name);
    }
    v->iface = iface;
    w.Guard(v, "clbkSetClassCaps", [&] { iface->clbkSetClassCaps(nullptr); });
    if (spawn.landed) w.PlaceLanded(*v->stack, ref, spawn.rpos);
    if (!spawn.scenarioLines.empty()) {
        ScenarioStream stream;
        int n = 0;
        for (const std::string& l : spawn.scenarioLines) {
            size_t b = l.find_first_not_of(" \t");
            // Leading blanks go, but a blank line is kept as an empty one, so the numbers, counted
            // from 1, match the lines of the spawn.
            stream.lines.push_back(b == std::string::npos ? std::string() : l.substr(b));
            stream.lineNos.push_back(++n);
        }
        ScnStatus st;
        st.vessel = v;
        st.stream = &stream;
        st.source = "<spawn " + spawn.name + ">";
        w.Guard(v, "clbkLoadStateEx", [&] { iface->clbkLoadStateEx(&stream, &st); });
        try {
            // An error noted while loading is thrown so that it takes the same way out as one from
            // ApplyStatus: the vessel is taken down, then the caller is told.
            if (!st.error.empty()) throw HostError(st.error);
            w.ApplyStatus(v, st);
        } catch (...) {
            w.DestroyNow(v, false);
            throw;
        }
    }
    // Loading or landing may have moved the vessel since its state was set, so the reports are
    // renewed before clbkPostCreation can ask for them.
    w.ComputeReports(*v->stack);
    w.Guard(v, "clbkPostCreation", [&] { iface->clbkPostCreation(); });
    if (v->alive && v->iface) w.CreateVisual(v);
    if (!w.focus) w.focus = v;
    return v;
}

std::vector<OBJHANDLE> World::Vessels() const {
    std::vector<OBJHANDLE> out;
    Vessels(out);
    return out;
}

void World::Vessels(std::vector<OBJHANDLE>& out) const {
    out.clear();
    for (auto& v : impl_->vessels)
        if (v->alive) out.push_back(v.get());
}

OBJHANDLE World::VesselByName(const std::string& name) const { return impl_->VesselNamed(name); }

VESSEL* World::Interface(OBJHANDLE h) const {
    VesselRec* v = impl_->AsVessel(h);
    return v ? v->iface : nullptr;
}

std::vector<OBJHANDLE> World::Bodies() const {
    std::vector<OBJHANDLE> out;
    for (auto& b : impl_->bodies) out.push_back(b.get());
    return out;
}

// One frame: every pre-step, the physics step, every post-step, then the
// deletions asked for during the frame. A change of time acceleration made
// during the frame takes effect with the next one.
void World::Frame() { Frame(impl_->step * impl_->accel); }

void World::Frame(double dt) {
    ActiveWorld active(this);
    Impl& w = *impl_;
    if (!(dt > 0) || !std::isfinite(dt)) throw HostError("a frame must last a positive time");
    dt = std::min(dt, w.step * w.accel);
    // A limit a vessel will set in its pre-step holds for this frame already,
    // and a moment it must be woken at ends the frame; neither shortens a
    // frame below the base step, which stays fixed at 1x.
    w.lastLimits = AskFrameLimits();
    // With a step of 0.1 s at 100x, dt starts at 10 s. A limit of 20x cuts it to 2 s and a wake in
    // 0.5 s to 0.5 s, while a wake in 0.01 s would stop at the 0.1 s step. A caller who passes
    // less than a step keeps the shorter time.
    dt = std::min(dt, w.step * std::max(w.lastLimits.maxAcceleration, 1.0));
    dt = std::min(dt, std::max(w.lastLimits.wakeIn, w.step));
    w.lastDt = dt;
    w.inFrame = true;
    // A run stopped by an error in the frame leaves a world that can still be
    // taken down.
    struct Leave {
        bool& flag;
        ~Leave() { flag = false; }
    } leave{w.inFrame};
    std::vector<VesselRec*>& list = w.frameList;
    list.clear();
    // The frame works on a snapshot: a vessel made during it gets its first step callbacks in the
    // next one, and one taken down meanwhile is passed over by the tests for alive and iface.
    for (auto& v : w.vessels)
        if (v->alive) list.push_back(v.get());
    // Every pre-step gets the same starting time, and all of them finish before the physics moves
    // anything; the post-steps get the time after it.
    double t0 = w.simt, mjdStart = w.MJD();
    for (VesselRec* v : list)
        if (v->alive && v->iface) w.Guard(v, "clbkPreStep", [&] { v->iface->clbkPreStep(t0, dt, mjdStart); });
    w.PhysicsStep(dt);
    ++w.frames;
    double t1 = w.simt, mjdEnd = w.MJD();
    for (VesselRec* v : list)
        if (v->alive && v->iface) w.Guard(v, "clbkPostStep", [&] { v->iface->clbkPostStep(t1, dt, mjdEnd); });
    // Cleared before the deletions, so their callbacks run outside the frame. The guard above
    // covers the ways out by exception.
    w.inFrame = false;
    w.ProcessDeletions();
}

World::FrameLimits World::AskFrameLimits() {
    Impl& w = *impl_;
    FrameLimits out;
    for (auto& v : w.vessels) {
        if (!v->alive || !v->iface || !v->cls || !v->cls->frameLimits) continue;
        double accel = INFINITY, wake = INFINITY;
        w.Guard(v.get(), kVesselFrameLimitsEntry, [&] { v->cls->frameLimits(v->iface, &accel, &wake); });
        // A value that is not a positive time or factor limits nothing.
        if (accel > 0.0 && accel < out.maxAcceleration) {
            out.maxAcceleration = accel;
            out.heldBy = v.get();
        }
        if (wake >= 0.0 && wake < out.wakeIn) out.wakeIn = wake;
    }
    return out;
}

const World::FrameLimits& World::LastFrameLimits() const { return impl_->lastLimits; }

std::optional<World::PowerFigures> World::VesselPower(OBJHANDLE h) {
    Impl& w = *impl_;
    VesselRec* v = w.AsVessel(h);
    if (!v || !v->iface || !v->cls || !v->cls->power) return std::nullopt;
    PowerFigures f;
    int has = 0;
    w.Guard(v, kVesselPowerEntry, [&] { has = v->cls->power(v->iface, &f.array, &f.bus, &f.battery); });
    // One test for three figures: a NaN or an infinity in any of them makes the sum non-finite
    // too.
    if (!has || !std::isfinite(f.array + f.bus + f.battery)) return std::nullopt;
    return f;
}

void World::RunFrames(int n) {
    for (int i = 0; i < n; ++i) Frame();
}

void World::RunUntil(double simt) {
    while (impl_->simt < simt - 1e-9) Frame();
}

double World::SimTime() const { return impl_->simt; }
double World::MJD() const { return impl_->MJD(); }
double World::Step() const { return impl_->step; }
void World::SetStep(double dt) {
    if (!(dt > 0) || !std::isfinite(dt)) throw HostError("the base step must be positive");
    impl_->step = dt;
}
double World::TimeAcceleration() const { return impl_->accel; }
void World::SetTimeAcceleration(double x) {
    if (!(x > 0) || !std::isfinite(x)) throw HostError("the time acceleration must be positive");
    impl_->accel = impl_->CappedAcceleration(x);
}
long World::FrameCount() const { return impl_->frames; }

void World::SetFocus(OBJHANDLE h) {
    VesselRec* v = impl_->AsVessel(h);
    if (!v) throw HostError("cannot focus: no such vessel");
    impl_->focus = v;
}
OBJHANDLE World::Focus() const { return impl_->focus; }

int World::PressKey(DWORD key, bool ctrl, bool alt, bool shift) {
    ActiveWorld active(this);
    Impl& w = *impl_;
    VesselRec* v = w.focus;
    if (!v || !v->alive || !v->iface) return 0;
    char kstate[256];
    std::memset(kstate, 0, sizeof kstate);
    if (ctrl) kstate[OAPI_KEY_LCONTROL] = static_cast<char>(0x80);
    if (alt) kstate[OAPI_KEY_LALT] = static_cast<char>(0x80);
    if (shift) kstate[OAPI_KEY_LSHIFT] = static_cast<char>(0x80);
    // Bit 0x80 marks a key as held. Keys of 256 and above have no place in the table and are
    // passed by number alone.
    if (key < 256) kstate[key] = static_cast<char>(0x80);
    int res = 0;
    w.Guard(v, "clbkConsumeBufferedKey", [&] { res = v->iface->clbkConsumeBufferedKey(key, true, kstate); });
    // The release is sent with the key up but the modifiers still held. The press may have cost
    // the vessel its interface, so that is tested again, and only the press decides the result.
    if (key < 256) kstate[key] = 0;
    if (v->alive && v->iface)
        w.Guard(v, "clbkConsumeBufferedKey", [&] { v->iface->clbkConsumeBufferedKey(key, false, kstate); });
    return res;
}

bool World::InputBoxOpen() const { return impl_->inputBox.open; }

const InputBox* World::PendingInputBox() const {
    return impl_->inputBox.open ? &impl_->inputBox.info : nullptr;
}

bool World::AnswerInputBox(const std::string& text) {
    ActiveWorld active(this);
    Impl& w = *impl_;
    if (!w.inputBox.open) throw HostError("no input box is open");
    // A copy, because the callback may open another box in the same place, and because a refused
    // box must be put back as it was.
    InputBoxState box = w.inputBox;
    // The callback may write into the text; give it room beyond the answer.
    std::vector<char> buf(std::max(text.size() + 1, kLineBufferSize), '\0');
    std::memcpy(buf.data(), text.data(), text.size());
    w.inputBox.open = false;  // a box the callback opens replaces this one
    bool result = false;
    VesselRec* owner = w.AsVessel(box.info.owner);
    bool ok = w.Guard(owner, "input box callback", [&] {
        result = box.cb ? box.cb(&w.inputBox, buf.data(), box.usrdata) : true;
    });
    // The copy was taken while the box was open, so restoring it opens the box again. If the
    // callback has opened a new one, that one stays and the old is dropped. A box without a
    // callback accepts any answer.
    if ((!ok || !result) && !w.inputBox.open) w.inputBox = box;  // not accepted: it stays open
    return ok && result;
}

void World::CancelInputBox() { impl_->inputBox = InputBoxState{}; }

int World::SendGeneric(OBJHANDLE h, int msgid, int prm, void* context) {
    ActiveWorld active(this);
    VesselRec* v = impl_->AsVessel(h);
    if (!v || !v->iface) return 0;
    auto* v3 = dynamic_cast<VESSEL3*>(v->iface);
    // A module with an older interface gets no message; its 0 cannot be told from a handler that
    // returned 0.
    if (!v3) return 0;
    int res = 0;
    impl_->Guard(v, "clbkGeneric", [&] { res = v3->clbkGeneric(msgid, prm, context); });
    return res;
}

void World::Dock(OBJHANDLE a, int pa, OBJHANDLE b, int pb) {
    ActiveWorld active(this);
    std::string err;
    VesselRec* va = impl_->AsVessel(a);
    VesselRec* vb = impl_->AsVessel(b);
    if (!va || !vb) throw HostError("dock: no such vessel");
    if (impl_->DockVessels(va, pa, vb, pb, true, true, &err) != 0) throw HostError("dock: " + err);
}

void World::Undock(OBJHANDLE a, int port) {
    ActiveWorld active(this);
    VesselRec* v = impl_->AsVessel(a);
    if (!v) throw HostError("undock: no such vessel");
    if (port < 0 || port >= static_cast<int>(v->docks.size()))
        throw HostError("undock: " + v->name + " has no dock " + std::to_string(port));
    if (!impl_->UndockPort(v, port, true))
        throw HostError("undock: nothing is docked at dock " + std::to_string(port) + " of " + v->name);
}

void World::Delete(OBJHANDLE h) {
    VesselRec* v = impl_->AsVessel(h);
    if (!v) throw HostError("delete: no such vessel");
    // Only a mark: the vessel is still listed, holds its name and gets its callbacks until the
    // next frame ends, when ProcessDeletions takes it down.
    v->deletePending = true;
}

std::vector<HudText> World::DrawHUD(OBJHANDLE h, int width, int height, int mode) {
    ActiveWorld active(this);
    Impl& w = *impl_;
    VesselRec* v = h ? w.AsVessel(h) : w.focus;
    if (!v || !v->alive || !v->iface) return {};
    auto* v3 = dynamic_cast<VESSEL3*>(v->iface);
    if (!v3) return {};
    // A display of 1280 by 720 gives the centre 640, 360, then 360.0 and 18; the last is kept at 1
    // or more for heights below 40.
    HUDPAINTSPEC hps{width, height, width / 2, height / 2, height / 2.0, std::max(1, height / 40)};
    RecordingSketchpad skp;
    w.Guard(v, "clbkDrawHUD", [&] { v3->clbkDrawHUD(mode, &hps, &skp); });
    return skp.texts;
}

const std::vector<std::string>& World::Log() const { return impl_->log; }
void World::WriteLog(const std::string& line) { impl_->WriteLog(line); }
bool World::LogContains(const std::string& fragment) const {
    for (const std::string& l : impl_->log)
        if (l.find(fragment) != std::string::npos) return true;
    return false;
}
void World::SetLogListener(std::function<void(const std::string&)> f) { impl_->listener = std::move(f); }

double World::NonGravDeltaV(OBJHANDLE h) const {
    VesselRec* v = impl_->AsAnyVessel(h);
    return v ? v->ngdv : 0.0;
}
VECTOR3 World::NonGravDeltaVVector(OBJHANDLE h) const {
    VesselRec* v = impl_->AsAnyVessel(h);
    return v ? v->ngdvVec : VECTOR3{0, 0, 0};
}
UINT World::AnimationCount(OBJHANDLE h) const {
    VesselRec* v = impl_->AsVessel(h);
    return v ? static_cast<UINT>(v->animations.size()) : 0;
}
double World::AnimationState(OBJHANDLE h, UINT anim) const {
    VesselRec* v = impl_->AsVessel(h);
    if (!v || anim >= v->animations.size()) return 0.0;
    return v->animations[anim].state;
}
std::vector<BEACONLIGHTSPEC*> World::Beacons(OBJHANDLE h) const {
    VesselRec* v = impl_->AsVessel(h);
    return v ? v->beacons : std::vector<BEACONLIGHTSPEC*>{};
}
VISHANDLE World::Visual(OBJHANDLE h) const {
    VesselRec* v = impl_->AsVessel(h);
    // The record can outlast the visual's end, so the flag decides, not the pointer.
    return v && v->visualLive ? v->visual.get() : nullptr;
}
std::vector<std::string> World::MeshNames(OBJHANDLE h) const {
    std::vector<std::string> out;
    if (VesselRec* v = impl_->AsVessel(h))
        for (auto& m : v->meshes) out.push_back(m.name);
    return out;
}
double World::AppliedThrusterLevel(OBJHANDLE h, THRUSTER_HANDLE th) const {
    VesselRec* v = impl_->AsVessel(h);
    // Reads through the handle, so it must point to an existing thruster. One that belongs to
    // another vessel gives 0.
    if (!v || !th || th->owner != v) return 0.0;
    return th->applied;
}
std::vector<OBJHANDLE> World::Superstructure(OBJHANDLE h) const {
    std::vector<OBJHANDLE> out;
    VesselRec* v = impl_->AsVessel(h);
    if (!v || !v->stack) return out;
    // The vessel asked about comes first, the others in the stack's own order; a lone vessel gives
    // just itself.
    out.push_back(v);
    for (VesselRec* m : v->stack->members)
        if (m != v) out.push_back(m);
    return out;
}
bool World::NavDisplayEnabled(OBJHANDLE h) const {
    VesselRec* v = impl_->AsVessel(h ? h : impl_->focus);
    return v && v->navDisplay;
}
bool World::RcsDisplayEnabled(OBJHANDLE h) const {
    VesselRec* v = impl_->AsVessel(h ? h : impl_->focus);
    return v && v->rcsDisplay;
}

bool World::MotionsWithinScenario() const {
    // Each vessel's place is the stack's plus R o, its velocity the stack's
    // plus R (o x w), its spin w turned: bounded by the stack's lengths and
    // |o|. The room is far beyond the rounding of the vessels' own values.
    // A sum of values is finite only when each of them is.
    constexpr double kRoom = 1 + 1e-9;
    auto sum = [](const MATRIX3& m) {
        return m.m11 + m.m12 + m.m13 + m.m21 + m.m22 + m.m23 + m.m31 + m.m32 + m.m33;
    };
    for (const auto& sp : impl_->stacks) {
        const Stack& s = *sp;
        // Turning by R keeps lengths, and |o x w| is at most |o| |w|, so these three lengths bound
        // every member. With an arm of 50 m and a spin of 0.1 rad/s, a member moves at most 5 m/s
        // faster than its stack. As these are upper bounds, a stack near a limit may be refused
        // though its vessels are just within it.
        const double r = Len(s.rpos), v = Len(s.rvel), w = Len(s.omega);
        if (!s.ref || !std::isfinite(r + v + w + sum(s.R))) return false;
        if (!(w * kRoom <= kMaxScenarioSpin)) return false;
        for (const VesselRec* m : s.members) {
            if (!std::isfinite(m->o.x + m->o.y + m->o.z + sum(m->Q) + m->Mass())) return false;
            const double arm = Len(m->o);
            if (!((r + arm) * kRoom <= kMaxScenarioDistance) || !((v + arm * w) * kRoom < kMaxScenarioSpeed))
                return false;
        }
    }
    return true;
}

void World::LoadScenario(const std::string& path) {
    std::string text = ReadScenarioFile(path);
    ActiveWorld active(this);
    impl_->LoadScenarioText(text, path);
}

void World::LoadScenarioText(const std::string& text, const std::string& sourceName) {
    ActiveWorld active(this);
    impl_->LoadScenarioText(text, sourceName);
}

std::string World::SaveScenarioText() {
    ActiveWorld active(this);
    return impl_->SaveScenarioText();
}

std::vector<std::string> World::SavedStateLines(OBJHANDLE h) {
    ActiveWorld active(this);
    return impl_->SavedStateLines(impl_->AsVessel(h));
}

std::size_t World::SavedStateLines(OBJHANDLE h, const std::vector<std::string>& keys, std::vector<std::string>& lines) {
    ActiveWorld active(this);
    return impl_->SavedStateLines(impl_->AsVessel(h), keys, lines);
}

void World::SaveScenario(const std::string& path) {
    // Built before any file is opened, so an exception while the modules save leaves nothing on
    // disk.
    std::string text = SaveScenarioText();
    // Written beside the target and then renamed over it, so a failed write leaves an earlier
    // scenario under that name intact. The inner block closes the file before the rename.
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        if (!out) throw HostError("cannot write scenario " + tmp);
        out << text;
        // Forces buffered text out, so that a full disk shows in the test below and not unnoticed
        // when the file closes.
        out.flush();
        if (!out) throw HostError("cannot write scenario " + tmp);
    }
    std::error_code ec;
    std::filesystem::rename(tmp, path, ec);
    if (ec) {
        std::filesystem::remove(tmp, ec);
        throw HostError("cannot write scenario " + path);
    }
}

void World::RegisterMesh(const std::string& name, const MeshSpec& spec) {
    auto m = std::make_unique<Mesh>();
    m->name = name;
    for (UINT g : spec.groupMaterials) m->groups.push_back(MESHGROUP{g});
    size_t nm = spec.materialCount;
    // Every group's material index must exist: groups using 0 and 3 with a count of 2 still get 4
    // materials.
    for (UINT g : spec.groupMaterials) nm = std::max<size_t>(nm, g + 1);
    for (size_t i = 0; i < nm; ++i) m->materials.push_back(DefaultMaterial());
    // Replaces a template of the same name, including one MeshTemplate made up. Visuals that exist
    // keep their own copies.
    impl_->meshTemplates[name] = std::move(m);
}

}  // namespace host
