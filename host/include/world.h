// The headless simulator's own C++ API, used by tests and by hostsim: make a
// world, add vessels, dock, step frames, set controls, press keys, answer
// input boxes, draw the HUD, save and inspect everything the host holds.
//
// One world is current at a time (the most recently constructed one that is
// still alive); the module-facing free functions of hostapi.h act on it.
#pragma once

#include <cmath>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "hostapi.h"

namespace host {

// An error of the host's own making (bad scenario line, missing module, …).
// The message names the file, line or class concerned.
class HostError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a scenario's POS, VEL and ANGVEL may hold (a state beyond them is
// refused on loading, and a run stops before it could save one).
constexpr double kMaxScenarioDistance = 1e15;     // [m] from the reference body, about 6700 au
constexpr double kMaxScenarioSpeed = 299792458.0; // [m/s] relative to it, the speed of light
constexpr double kMaxScenarioSpin = 1000.0;       // [rad/s]

struct BodySpec {
    std::string name;
    int type = OBJTP_PLANET;        // OBJTP_STAR or OBJTP_PLANET
    double mass = 0.0;              // [kg]
    double radius = 0.0;            // mean radius [m]
    double GM = 0.0;                // [m^3/s^2]; 0 means G * mass
    bool atmosphere = false;        // exponential atmosphere of Earth's kind
    double seaLevelPressure = 101325.0;  // [Pa]
    double scaleHeight = 7000.0;    // [m]
    double atmosphereTop = 200000.0;  // no air above this altitude [m]
    // The orbit about the parent: a Keplerian ellipse from mean elements,
    // referred to the ecliptic and equinox of J2000 (angles in radians). With
    // the defaults of zero it is a circle in the ecliptic.
    std::string parent;             // body it orbits; empty for a fixed body
    double orbitRadius = 0.0;       // semi-major axis [m]
    double orbitPeriod = 0.0;       // [s]; 0: from the two GMs and the semi-major axis
    double longitudeAtEpoch = 0.0;  // mean longitude at the epoch MJD [rad]
    double epochMJD = 51544.5;
    double eccentricity = 0.0;
    double inclination = 0.0;       // to the ecliptic [rad]
    double ascendingNode = 0.0;     // longitude of the ascending node at the epoch [rad]
    double periapsisLongitude = 0.0;  // longitude of periapsis (node + argument) at the epoch [rad]
    double nodeRate = 0.0;          // [rad/s], negative when the node regresses
    double periapsisRate = 0.0;     // [rad/s]
};

// The largest time acceleration the host flies: a factor asked for beyond it
// (by the configuration, World::SetTimeAcceleration or a module) is capped
// to it, with one log line.
constexpr double kMaxTimeAcceleration = 1e5;

struct WorldConfig {
    // Bodies in gravitational-body order; empty means the default system
    // (Sun, Earth, Moon).
    std::vector<BodySpec> bodies;
    double mjd = 51982.0;           // date at time 0
    double step = 0.1;              // base step [s]; the frame step is step x time acceleration
    double timeAcceleration = 1.0;
    std::string modulesDir;         // where lib<Class>.so is looked for
    std::string logPath;            // empty: the log is kept in memory only
    // Every line also kept in memory (Log(), LogContains): for tests; a long
    // run that writes its log to a file keeps none.
    bool keepLog = true;
    bool echoLog = false;           // also print log lines to stderr
    bool logFileTimes = false;      // each line of the log file begins with "[     t.t] ", the simulated time [s]
};

// The default bodies: Sun (star, index 0), Earth (atmosphere), Moon.
std::vector<BodySpec> DefaultSolarSystem();

// A vessel created from code rather than from a scenario.
struct VesselSpawn {
    std::string name;
    std::string className;
    std::string refBody = "Earth";
    VECTOR3 rpos{0, 0, 0};    // relative to refBody, global axes [m]
    VECTOR3 rvel{0, 0, 0};    // [m/s]
    VECTOR3 arot{0, 0, 0};    // Euler triple: EulerMatrix(arot) = rotation matrix
    VECTOR3 vrot{0, 0, 0};    // angular velocity, body axes [rad/s]
    bool landed = false;      // resting on the surface below rpos
    // Module and standard scenario lines given to clbkLoadStateEx; when empty
    // clbkLoadStateEx is not called (as for a vessel not from a scenario).
    std::vector<std::string> scenarioLines;
};

// Whether a saved-state line's leading words are key: compared without regard
// to case, blanks before the line and around key ignored, key followed by a
// blank or the line's end ("ANIMATION 1" is a key of "  ANIMATION 1 3 0.5").
bool SavedLineHasKey(std::string_view line, std::string_view key);

class World;
// The periapsis and apoapsis distances from body's centre [m] of the path with
// position rpos and velocity rvel relative to it (global axes, as
// VESSEL::GetStatus gives them): exactly the periDist and apoDist of
// VESSEL::GetElements (FRAME_ECL) for that state, without the other elements.
// apo is negative for an open path. False when body is no body of world or
// the state gives no path (as GetElements).
bool Apsides(World& world, OBJHANDLE body, const VECTOR3& rpos, const VECTOR3& rvel, double& peri, double& apo);

// Process-wide, for a program that runs a world (never called by a module):
// freed heap is kept for reuse instead of being returned to the system after
// every large free, which the RCS solver would otherwise pay for on each
// solve. Call at start-up, before the heap is in use.
void KeepFreedHeap();

// Position and velocity of a circular orbit of the given altitude about body,
// in the ecliptic plane (global x-z plane), starting on +x and moving toward +z.
void CircularOrbit(double GM, double radius, double altitude, VECTOR3& rpos, VECTOR3& rvel);

// One recorded HUD text.
struct HudText {
    int x, y;
    DWORD colour;
    std::string text;
};

struct InputBox {
    std::string title;
    int visibleWidth = 0;
    OBJHANDLE owner = nullptr;  // vessel that opened it (from usrdata), may be null
};

// A mesh as the host knows it: the material index of each group, and the
// number of materials. A mesh name never declared has 32 groups, group i
// drawn with material i.
struct MeshSpec {
    std::vector<UINT> groupMaterials;
    UINT materialCount = 0;
};

// A vessel class defined in code (for tests): same entry points as a module.
struct VesselClass {
    VesselInitFunc init = nullptr;
    VesselExitFunc exit = nullptr;
    VesselFrameLimitsFunc frameLimits = nullptr;  // optional, as a module's
    VesselPowerFunc power = nullptr;              // optional, as a module's
};

// A vessel's set-up as the host holds it: what its module declared, copied
// out. Positions are in the vessel frame from its current centre of mass, so
// ShiftCentreOfMass moves them. Thrusters and tanks are referred to by their
// index in `thrusters` and `tanks`; the handles match those of the VESSEL
// interface. Pointers in it (handles, transforms, coefficient functions,
// contexts) belong to the host or the module and stay valid while the vessel
// lives.
struct VesselSetup {
    struct TankSetup {
        PROPELLANT_HANDLE handle = nullptr;
        double maxMass = 0.0;          // [kg]
        double efficiency = 1.0;       // multiplies the exhaust velocity of its thrusters
    };
    struct ThrusterSetup {
        THRUSTER_HANDLE handle = nullptr;
        VECTOR3 pos{0, 0, 0};          // [m]
        VECTOR3 dir{0, 0, 1};          // unit thrust direction
        double maxThrust0 = 0.0;       // vacuum thrust [N]
        double isp0 = 0.0;             // vacuum exhaust velocity [m/s]
        double ispRef = 0.0;           // exhaust velocity at pRef [m/s]; 0: independent of pressure
        double pRef = kDefaultRefPressure;  // [Pa]
        int tank = -1;                 // index in tanks; -1: none
    };
    struct GroupSetup {
        THGROUP_HANDLE handle = nullptr;
        int type = THGROUP_MAIN;       // THGROUP_TYPE as the module gave it
        std::vector<int> thrusters;    // indices in thrusters, in the group's order
    };
    struct DockSetup {
        DOCKHANDLE handle = nullptr;
        VECTOR3 pos{0, 0, 0};          // [m]
        VECTOR3 dir{0, 0, 1};          // unit approach direction
        VECTOR3 rot{0, 1, 0};          // unit reference-up direction
        bool idsEnabled = false;
        DWORD idsChannel = 0;
    };
    struct AttachmentSetup {
        ATTACHMENTHANDLE handle = nullptr;
        VECTOR3 pos{0, 0, 0};          // [m]
        VECTOR3 dir{0, 0, 1};          // unit direction
        VECTOR3 rot{0, 1, 0};          // unit reference direction
        std::string id;
        bool loose = false;
    };
    struct AirfoilSetup {
        AIRFOILHANDLE handle = nullptr;
        AIRFOIL_ORIENTATION orientation = LIFT_VERTICAL;
        VECTOR3 ref{0, 0, 0};          // where its force acts [m]
        AirfoilCoeffFuncEx coeffFunc = nullptr;
        void* context = nullptr;       // handed to coeffFunc
        double chord = 1.0;            // [m]
        double area = 0.0;             // wing area [m^2]
        double aspectRatio = 1.0;
    };
    struct ExhaustSetup {
        int thruster = -1;             // index in thrusters
        double length = 0.0;           // flame length scale [m]
        double width = 0.0;            // flame width scale [m]
        // pos and dir were given; otherwise the flame sits at the thruster,
        // opposite its thrust, as it was when the flame was added.
        bool customPlacement = false;
        VECTOR3 pos{0, 0, 0};          // [m]
        VECTOR3 dir{0, 0, -1};         // unit direction the flame points
    };
    struct StreamSetup {
        PSTREAM_HANDLE handle = nullptr;
        int thruster = -1;             // index in thrusters
        VECTOR3 pos{0, 0, 0};          // [m]
        std::optional<PARTICLESTREAMSPEC> spec;  // empty: the host's default stream
    };
    struct MeshSetup {
        std::string name;
        VECTOR3 offset{0, 0, 0};       // [m]
        int visibilityMode = 1;
    };
    struct ComponentSetup {
        ANIMATIONCOMPONENT_HANDLE handle = nullptr;
        double state0 = 0.0;           // animation state where it starts to move
        double state1 = 1.0;           // and where it stops
        const MGROUP_TRANSFORM* transform = nullptr;  // the module's own
        ANIMATIONCOMPONENT_HANDLE parent = nullptr;
    };
    struct AnimationSetup {
        double initialState = 0.0;
        std::vector<ComponentSetup> components;  // in the order they were added
    };

    std::string name;
    std::string className;
    double size = 1.0;                 // [m]
    double emptyMass = 1.0;            // [kg]
    VECTOR3 pmi{1, 1, 1};              // mass-normalised principal moments [m^2]
    VECTOR3 crossSections{0, 0, 0};    // [m^2]
    VECTOR3 rotDrag{0, 0, 0};          // spin decay rate at sea-level density [1/s]
    std::vector<VECTOR3> touchdown;    // touchdown points [m]; empty when never set
    double clipRadius = 0.0;           // [m]
    VECTOR3 cameraOffset{0, 0, 0};     // [m]
    bool transponderEnabled = false;
    DWORD transponderChannel = 0;

    std::vector<TankSetup> tanks;                   // in creation order, as every list here
    std::vector<ThrusterSetup> thrusters;
    std::vector<GroupSetup> groups;
    std::vector<DockSetup> docks;
    std::vector<AttachmentSetup> parentAttachments; // points by which it attaches to a parent
    std::vector<AttachmentSetup> childAttachments;  // points that hold children
    std::vector<AirfoilSetup> airfoils;
    std::vector<ExhaustSetup> exhausts;
    std::vector<StreamSetup> streams;
    std::vector<MeshSetup> meshes;
    std::vector<AnimationSetup> animations;
};

class World {
public:
    explicit World(const WorldConfig& cfg = WorldConfig());
    ~World();
    World(const World&) = delete;
    World& operator=(const World&) = delete;

    static World* Current();

    // --- classes and vessels ---
    void RegisterClass(const std::string& className, VesselClass cls);
    void SetModulesDir(const std::string& dir);
    // Loads a scenario file or text; vessels are created, docked and their
    // clbkPostCreation/clbkVisualCreated called. Throws HostError on bad input
    // (the message names the file and line).
    void LoadScenario(const std::string& path);
    void LoadScenarioText(const std::string& text, const std::string& sourceName = "<scenario>");
    // Writes the whole world as a scenario (temporary file renamed into place).
    void SaveScenario(const std::string& path);
    std::string SaveScenarioText();
    // The lines h's clbkSaveState writes now, as a save would write them
    // (the host's standard lines, then the module's own); empty when h is
    // not a live vessel.
    std::vector<std::string> SavedStateLines(OBJHANDLE h);
    // Only the lines whose leading words are one of keys (SavedLineHasKey),
    // into lines, whose strings are reused; returns how many. A module that
    // asks oapiScenarioWants formats no other line.
    std::size_t SavedStateLines(OBJHANDLE h, const std::vector<std::string>& keys, std::vector<std::string>& lines);
    // Declares the groups and materials of a named mesh for visuals made later.
    void RegisterMesh(const std::string& name, const MeshSpec& spec);
    OBJHANDLE CreateVessel(const VesselSpawn& spawn);
    std::vector<OBJHANDLE> Vessels() const;            // live vessels, in creation order
    // The same into out, whose capacity is kept: a caller asking every frame
    // allocates nothing once it has room.
    void Vessels(std::vector<OBJHANDLE>& out) const;
    OBJHANDLE VesselByName(const std::string& name) const;  // null if none
    VESSEL* Interface(OBJHANDLE h) const;               // null if deleted
    std::vector<OBJHANDLE> Bodies() const;

    // --- time ---
    void Frame();                        // one frame: pre-step, physics, post-step, deletions
    // A frame of dt seconds (at most Step() x TimeAcceleration()), as when a
    // frame is shortened to land on a given time; the time acceleration the
    // modules read stays the one that was set. A vessel's frame limits
    // (FrameLimits) shorten it further, never below the base step.
    void Frame(double dt);
    // What the live vessels ask of the coming frame through their modules'
    // optional frame-limits entry (VesselFrameLimitsFunc), asked anew on each
    // call and before every frame: the most time acceleration it may be flown
    // at (+infinity when no vessel limits it) and the vessel asking the least,
    // and the seconds until the earliest moment a vessel must be woken.
    struct FrameLimits {
        double maxAcceleration = INFINITY;
        OBJHANDLE heldBy = nullptr;
        double wakeIn = INFINITY;  // [s]
    };
    FrameLimits AskFrameLimits();
    // The limits the last frame was sized with.
    const FrameLimits& LastFrameLimits() const;
    // A vessel's power figures from its module's optional power entry
    // (VesselPowerFunc) [W]: array, bus, battery; nullopt when it has none.
    struct PowerFigures {
        double array = 0.0, bus = 0.0, battery = 0.0;
    };
    std::optional<PowerFigures> VesselPower(OBJHANDLE h);
    void RunFrames(int n);
    void RunUntil(double simt);          // frames until the simulation time reaches simt
    double SimTime() const;
    double MJD() const;
    double Step() const;                 // base step
    void SetStep(double dt);
    double TimeAcceleration() const;
    void SetTimeAcceleration(double x);
    long FrameCount() const;

    // --- controls ---
    void SetFocus(OBJHANDLE h);
    OBJHANDLE Focus() const;
    // Presses a key on the focused vessel: key-down then key-up, with the
    // modifiers held in the key state. Returns what the vessel's key-down
    // callback returned.
    int PressKey(DWORD key, bool ctrl = false, bool alt = false, bool shift = false);
    bool InputBoxOpen() const;
    const InputBox* PendingInputBox() const;
    // Answers the open input box with text (its callback runs). Throws
    // HostError when no box is open. Returns the callback's result.
    bool AnswerInputBox(const std::string& text);
    // Closes the open input box without calling its callback (the pilot
    // cancelled it); nothing happens when none is open.
    void CancelInputBox();
    int SendGeneric(OBJHANDLE h, int msgid, int prm, void* context);
    // Docks port pa of a to port pb of b, moving b (and what is joined to it)
    // into alignment; both vessels get clbkDockEvent. Throws HostError on a
    // bad vessel or port, or a port already in use.
    void Dock(OBJHANDLE a, int pa, OBJHANDLE b, int pb);
    void Undock(OBJHANDLE a, int port);
    void Delete(OBJHANDLE h);            // deferred to the end of the frame

    // --- HUD ---
    std::vector<HudText> DrawHUD(OBJHANDLE h, int width = 1024, int height = 768, int mode = 1);

    // --- log ---
    const std::vector<std::string>& Log() const;  // empty unless WorldConfig::keepLog
    void WriteLog(const std::string& line);
    bool LogContains(const std::string& fragment) const;
    void SetLogListener(std::function<void(const std::string&)> f);

    // --- inspection (everything the host holds) ---
    // Velocity change since creation from all non-gravitational forces: the
    // path integral of |F - W| / m dt (what an accelerometer integrates).
    double NonGravDeltaV(OBJHANDLE h) const;
    // The same as a vector, in global axes.
    VECTOR3 NonGravDeltaVVector(OBJHANDLE h) const;
    // Animation state, beacons, visual and key state of a vessel.
    UINT AnimationCount(OBJHANDLE h) const;
    double AnimationState(OBJHANDLE h, UINT anim) const;
    std::vector<BEACONLIGHTSPEC*> Beacons(OBJHANDLE h) const;
    VISHANDLE Visual(OBJHANDLE h) const;
    std::vector<std::string> MeshNames(OBJHANDLE h) const;
    // Thruster level actually applied in the last physics step.
    double AppliedThrusterLevel(OBJHANDLE h, THRUSTER_HANDLE th) const;
    // Vessels moving with h as one rigid body (docked and attached), h first.
    std::vector<OBJHANDLE> Superstructure(OBJHANDLE h) const;
    // Returns a copy of h's set-up; throws HostError when h is not a live
    // vessel of this world.
    VesselSetup Setup(OBJHANDLE h) const;
    // Whether h (default: the focus vessel) has the host's own HUD lines on.
    bool NavDisplayEnabled(OBJHANDLE h = nullptr) const;
    bool RcsDisplayEnabled(OBJHANDLE h = nullptr) const;
    // A quick test, one per rigid body, that every vessel's position and
    // velocity (relative to its gravity reference), attitude, spin and mass
    // are finite and its distance, speed and spin, with room for rounding,
    // within what a scenario holds. False only says that some vessel needs a
    // closer look.
    bool MotionsWithinScenario() const;

    struct Impl;
    Impl& impl() { return *impl_; }

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace host
