// The simulator's inner records: bodies, vessels and everything they own,
// rigid bodies (stacks), and the world behind World. Only host/src sees this.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

#include "vecmath.h"
#include "world.h"

namespace host {

constexpr double kG = 6.67430e-11;             // gravitational constant [m^3/(kg s^2)]
constexpr double kSeaLevelDensity = 1.225;     // [kg/m^3] at the sea-level pressure
constexpr double kSpeedOfSound = 340.3;        // [m/s], one value for the whole atmosphere
constexpr double kAirViscosity = 1.81e-5;      // [Pa s], for the Reynolds number
constexpr double kObliquity = 23.439291 * 3.141592653589793 / 180.0;  // [rad]
constexpr double kPi = 3.141592653589793;

// Limits of what a scenario file may hold: beyond them a file is not a
// scenario (or not one this host can fly), and reading it would only use up
// memory or fly into overflow.
constexpr size_t kMaxScenarioBytes = 16u << 20;
constexpr size_t kMaxScenarioLine = 65536;        // characters of one line, blanks around it not counted

// A vessel name: 1 to 255 characters, no control characters or "#", no blank
// at either end.
bool ValidVesselName(const std::string& s);

// The text of a scenario file, at most kMaxScenarioBytes. Throws HostError
// naming the file when it cannot be read or is larger.
std::string ReadScenarioFile(const std::string& path);
constexpr int kMaxBodies = 64;
// Text a module receives (a scenario line, an input box answer) comes in a
// zeroed buffer of at least this many bytes.
constexpr size_t kLineBufferSize = 1024;
// What the interface accepts; beyond these a vessel could not be flown.
constexpr double kMaxLength = 1e6;             // [m] size, and positions in a vessel's frame
constexpr double kMaxMass = 1e12;              // [kg] empty mass, a tank's capacity
constexpr double kMaxAngularVel = 1000.0;      // [rad/s], as a scenario's ANGVEL
constexpr double kMaxAngle = 1e6;              // [rad] Euler angles
constexpr double kMaxThrust = 1e12;            // [N]
constexpr double kMaxRotDrag = 1e6;            // [1/s]
constexpr double kMaxTurnPerSubstep = 0.05;  // [rad] of spin in one integration step
constexpr double kMaxMassLossPerSubstep = 0.01;  // share of the mass a burn takes in one integration step
constexpr double kMaxSubsteps = 1e5;         // integration steps in one frame of one stack

struct VesselRec;
struct Stack;

struct Object {
    enum class Kind { Body, Vessel };
    explicit Object(Kind k) : kind(k) {}
    virtual ~Object() = default;
    Kind kind;
    std::string name;
};

struct Body : Object {
    Body() : Object(Kind::Body) {}
    BodySpec spec;
    int index = 0;
    int parent = -1;           // index of the body it orbits, -1 if fixed
    double GM = 0;             // [m^3/s^2]
    double mass = 0;           // [kg]
    double meanMotion = 0;     // [rad/s], mean motion of its orbit
    double soi = 0;            // sphere-of-influence radius [m]; infinite for a fixed body
    double cosInclination = 1, sinInclination = 0;
    double peakRate = 0;       // [rad/s], fastest turn about its parent (at periapsis)
    VECTOR3 pos{0, 0, 0};      // global position at the current time [m]
    VECTOR3 vel{0, 0, 0};      // [m/s]
    VECTOR3 localPos{0, 0, 0}; // relative to the parent [m]
    VECTOR3 localVel{0, 0, 0}; // [m/s]
    std::vector<Body*> children;  // the bodies that orbit it, in body order
};

struct Propellant {
    VesselRec* owner = nullptr;
    int index = 0;
    double maxMass = 0;     // [kg]
    double mass = 0;        // [kg]
    double efficiency = 1;
    double flowrate = 0;    // [kg/s] in the last step
    double demand = 0;      // scratch: wanted flow this step [kg/s]
    double scale = 1;       // scratch: share of the demand the tank can meet
    double subFlow = 0;     // scratch: flow in the current substep [kg/s]
    double flowSum = 0;     // scratch: mass drawn in the current step [kg]
};

struct Thruster {
    VesselRec* owner = nullptr;
    int index = 0;
    VECTOR3 pos{0, 0, 0};   // vessel frame, relative to the centre of mass [m]
    VECTOR3 dir{0, 0, 1};   // unit thrust direction
    double max0 = 0;        // vacuum thrust [N]
    double isp0 = 0;        // vacuum exhaust velocity [m/s]
    double ispRef = 0;      // exhaust velocity at pRef, 0 when pressure-independent
    double pRef = kDefaultRefPressure;
    Propellant* tank = nullptr;
    double level = 0;           // lasting level
    bool pending = false;       // a single-step level is set for the next step
    double pendingLevel = 0;
    bool lastSingle = false;    // the last step used a single-step level
    double lastSingleLevel = 0;
    double applied = 0;         // level that acted in the last step, after propellant limits
    double flow = 0;            // scratch [kg/s]
    double useLevel = 0;        // scratch
    double appliedSum = 0;      // scratch: level x time over the step's substeps
};

struct ThrusterGroup {
    VesselRec* owner = nullptr;
    int type = 0;
    std::vector<Thruster*> th;
};

struct Dock {
    VesselRec* owner = nullptr;
    int index = 0;
    VECTOR3 pos{0, 0, 0}, dir{0, 0, 1}, rot{0, 1, 0};
    bool ids = false;
    DWORD channel = 0;
    VesselRec* mate = nullptr;
    int matePort = -1;
};

struct Attachment {
    VesselRec* owner = nullptr;
    bool toparent = false;
    int index = 0;
    VECTOR3 pos{0, 0, 0}, dir{0, 0, 1}, rot{0, 1, 0};
    std::string id;
    bool loose = false;
    Attachment* mate = nullptr;
};

struct Airfoil {
    VesselRec* owner = nullptr;
    int align = LIFT_VERTICAL;
    VECTOR3 ref{0, 0, 0};
    AirfoilCoeffFuncEx cf = nullptr;
    void* context = nullptr;
    double c = 1, S = 0, A = 1;
    bool failed = false;   // the coefficient function threw once; it is not called again
};

struct Mesh {
    std::string name;
    std::vector<MESHGROUP> groups;
    std::vector<MATERIAL> materials;
};

struct Visual {
    VesselRec* owner = nullptr;
    std::vector<std::unique_ptr<Mesh>> meshes;
};

struct AnimationComponent {
    UINT anim = 0;
    double state0 = 0, state1 = 1;
    MGROUP_TRANSFORM* trans = nullptr;
    AnimationComponent* parent = nullptr;
};

struct Animation {
    double initial = 0;
    double state = 0;
    std::vector<AnimationComponent*> components;
};

struct ExhaustStream {
    Thruster* th = nullptr;
    VECTOR3 pos{0, 0, 0};
    bool hasSpec = false;
    PARTICLESTREAMSPEC spec{};
};

struct Exhaust {
    Thruster* th = nullptr;
    double lscale = 0, wscale = 0;
    bool custom = false;
    VECTOR3 pos{0, 0, 0}, dir{0, 0, -1};
};

struct MeshEntry {
    std::string name;
    VECTOR3 ofs{0, 0, 0};
    int visMode = 1;
};

// Standard scenario values collected while a vessel's block is read; applied
// when the block ends.
struct ScnStatus {
    static constexpr std::uint32_t kMagic = 0x53544154;
    std::uint32_t magic = kMagic;
    VesselRec* vessel = nullptr;
    ScenarioStream* stream = nullptr;
    std::string source;
    bool hasStatus = false;
    bool landed = false;
    std::string body;
    bool hasPos = false, hasVel = false, hasAtt = false, hasAngVel = false;
    VECTOR3 pos{0, 0, 0}, vel{0, 0, 0}, att{0, 0, 0}, angvel{0, 0, 0};
    std::vector<std::pair<int, double>> fuel;
    std::vector<int> fuelLines;  // line of each fuel entry
    int posLine = 0;             // line of the POS line, 0 when none
    struct Link {
        int myPort;
        std::string other;
        int otherPort;
        int line;
    };
    std::vector<Link> docks, attaches;
    std::string error;  // first malformed standard line, with file and line
    int blockLine = 0;  // line of the "name:Class" header
};

// A vessel's block of scenario lines, read or written through FILEHANDLE.
struct ScenarioStream {
    std::vector<std::string> lines;  // reading: the block's lines
    std::vector<int> lineNos;        // their line numbers in the source
    size_t next = 0;
    int currentLine = 0;
    std::vector<char> buffer;        // the line handed out last (writable)
    std::vector<std::string>* out = nullptr;  // writing
    // Writing only the lines whose leading words are one of these keys (null:
    // every line), into out's first `written` strings, which are reused.
    const std::vector<std::string>* wanted = nullptr;
    size_t written = 0;
    // wanted's keys trimmed (empty ones left out), set by Want; reused.
    std::vector<std::string_view> wantedKeys;
    // Whether some wanted key begins with this (upper-case) character.
    bool wantedFirst[256] = {};
    // A copy of the keys of a stream kept for saves with the same keys
    // (World::Impl::keyedSave), so that they are trimmed once, not per save.
    std::vector<std::string> keptKeys;
    // Writes only the lines of keys from now on (null: every line).
    void Want(const std::vector<std::string>* keys);
    // Whether a line beginning with the words key could be written: key or
    // a wanted key is the other's leading words.
    bool Wants(std::string_view key) const;
    // Adds a line as written (or drops it when it is not wanted).
    void Write(std::string_view line);
};

struct ClassEntry {
    std::string name;
    VesselInitFunc init = nullptr;
    VesselExitFunc exit = nullptr;
    VesselFrameLimitsFunc frameLimits = nullptr;  // optional
    VesselPowerFunc power = nullptr;              // optional
    void* dl = nullptr;  // module handle when loaded from a library
};

struct VesselRec : Object {
    VesselRec() : Object(Kind::Vessel) {}
    World::Impl* world = nullptr;
    std::string className;
    ClassEntry* cls = nullptr;
    VESSEL* iface = nullptr;
    int flightModel = 1;
    bool alive = true;
    bool deletePending = false;
    long order = 0;  // creation order

    // Configuration.
    double size = 1;                // [m]
    double emptyMass = 1;           // [kg]
    VECTOR3 pmi{1, 1, 1};           // mass-normalised principal moments [m^2]
    VECTOR3 crossSections{0, 0, 0}; // [m^2]
    VECTOR3 rotDrag{0, 0, 0};       // rotation decay rate per second at sea-level density
    std::vector<VECTOR3> touchdown;
    double clipRadius = 0;
    VECTOR3 cameraOffset{0, 0, 0};
    bool transponder = false;
    DWORD transponderChannel = 0;
    double cogElev = 0;             // CoM offset along the vessel's z axis from its design origin [m]
    VECTOR3 cogShift{0, 0, 0};      // the whole CoM offset from the design origin, vessel frame [m]

    std::vector<std::unique_ptr<Thruster>> thrusters;
    // A bit per thruster (by index) that may act or still reports having
    // acted: its level in force, a single-step level or its applied level is
    // not zero. The step touches only these; every other thruster is idle and
    // stays as it is. The level setters set the bit, the step clears it.
    std::vector<uint64_t> liveThrusters;
    void MarkLive(const Thruster& t) { liveThrusters[t.index / 64] |= uint64_t{1} << (t.index % 64); }
    void MarkIdle(const Thruster& t) { liveThrusters[t.index / 64] &= ~(uint64_t{1} << (t.index % 64)); }
    template <class F>
    void ForEachLiveThruster(F&& f) const {
        for (size_t w = 0; w < liveThrusters.size(); ++w)
            for (uint64_t bits = liveThrusters[w]; bits; bits &= bits - 1)
                f(*thrusters[w * 64 + static_cast<size_t>(__builtin_ctzll(bits))]);
    }
    std::vector<std::unique_ptr<ThrusterGroup>> groups;
    // The first group of each standard type (and the first user group): the
    // group a module asks for by type, every frame, without a search.
    ThrusterGroup* firstOfType[THGROUP_USER + 1] = {};
    std::vector<std::unique_ptr<Propellant>> tanks;
    std::vector<std::unique_ptr<Dock>> docks;
    std::vector<std::unique_ptr<Attachment>> attachParent;  // to-parent points
    std::vector<std::unique_ptr<Attachment>> attachChild;   // child-holding points
    std::vector<std::unique_ptr<Airfoil>> airfoils;
    std::vector<std::unique_ptr<Exhaust>> exhausts;
    std::vector<Exhaust*> placedExhausts;  // of exhausts, those placed by the module: they move with a mass shift
    std::vector<std::unique_ptr<ExhaustStream>> streams;
    std::vector<std::unique_ptr<AnimationComponent>> animComponents;
    std::vector<Animation> animations;
    std::vector<BEACONLIGHTSPEC*> beacons;
    std::vector<MeshEntry> meshes;
    std::unique_ptr<Visual> visual;
    bool visualLive = false;
    std::vector<std::string> unknownLines;  // scenario lines nobody knew, written back on save
    // The POS, VEL, ATT and ANGVEL lines as read from a scenario ("" where the
    // block had none) and as the state printed right after loading: while the
    // state still prints the same, a save writes what was read, so that a
    // loaded file saves back unchanged despite the rounding of rotations.
    std::vector<std::string> motionAsRead, motionAsLoaded;

    // Place in the rigid body it belongs to.
    Stack* stack = nullptr;
    MATRIX3 Q = Identity();     // vessel frame -> stack frame
    VECTOR3 o{0, 0, 0};         // vessel origin (its CoM) in the stack frame, from the stack's root [m]

    // Reports of the last physics step, vessel frame.
    VECTOR3 force{0, 0, 0}, weight{0, 0, 0}, torque{0, 0, 0};
    bool navDisplay = false;    // the host's own HUD lines, set by oapiSetDefNavDisplay/oapiSetDefRCSDisplay
    bool rcsDisplay = false;
    double ngdv = 0;            // path integral of the non-gravitational acceleration [m/s]
    VECTOR3 ngdvVec{0, 0, 0};   // the same as a vector, global axes

    double Mass() const {
        double m = emptyMass;
        for (auto& t : tanks) m += t->mass;
        return m;
    }
};

// A free rigid body: one vessel, or vessels joined by docks and attachments.
// Its frame is the frame of its root vessel (members[0]).
struct Stack {
    std::vector<VesselRec*> members;
    Body* ref = nullptr;
    VECTOR3 rpos{0, 0, 0};   // root origin relative to ref, global axes [m]
    VECTOR3 rvel{0, 0, 0};   // [m/s]
    Quat q{1, 0, 0, 0};      // stack frame -> global
    MATRIX3 R = Identity();  // cached from q
    VECTOR3 omega{0, 0, 0};  // angular velocity, stack frame [rad/s]
    bool landed = false;
    VECTOR3 landedUp{0, 1, 0};  // surface normal where it rests
    bool substepCapLogged = false;

    // The mass properties the step last used (mass, centre of mass, inertia
    // and its inverse, stack frame) and the inputs they came from, bit for
    // bit: while no member's mass, place, axes or moments changed, the next
    // step takes them as they are.
    // A symmetric matrix by its upper triangle.
    struct Sym {
        double xx, xy, xz, yy, yz, zz;
    };
    struct MemberKey {
        const VesselRec* v;
        double m;
        VECTOR3 o, pmi;
        MATRIX3 Q;
        Sym unit;  // Q diag(pmi) Q^T: the member's own inertia per unit mass
        Sym own;   // unit m
        bool aligned;  // Q is the identity (IsIdentity): the member's vectors need no turning
        bool axial;    // Q is diagonal, of ones and minus ones
        bool mirror;   // det Q < 0
    };
    std::vector<MemberKey> massKey;
    double M = 0;
    VECTOR3 com{0, 0, 0};
    MATRIX3 I = Zero3(), Iinv = Zero3();

    // No contact point lies farther from the root than contactReach while
    // the stack generation is reachGeneration and reachKnown holds: a bound,
    // widened as centres of mass shift, made afresh when the stack comes
    // near the ground, its membership changes or a member's points are set.
    double contactReach = 0;
    unsigned long long reachGeneration = 0;
    bool reachKnown = false;

    void SetQ(const Quat& nq) {
        q = QNormalize(nq);
        R = QuatToMatrix(q);
    }
    void SetR(const MATRIX3& m) { SetQ(MatrixToQuat(m)); }
};

struct InputBoxState {
    bool open = false;
    InputBox info;
    InputBoxCallback cb = nullptr;
    void* usrdata = nullptr;
};

class RecordingSketchpad : public oapi::Sketchpad {
public:
    DWORD SetTextColor(DWORD col) override {
        DWORD prev = colour_;
        colour_ = col;
        return prev;
    }
    bool Text(int x, int y, const char* str, int len) override {
        if (str == nullptr || len < 0) return false;
        texts.push_back(HudText{x, y, colour_, std::string(str, static_cast<size_t>(len))});
        return true;
    }
    std::vector<HudText> texts;

private:
    DWORD colour_ = 0x00FFFFFF;
};

struct World::Impl {
    World* self = nullptr;
    WorldConfig cfg;
    double simt = 0;
    double mjd0 = 51982.0;
    double step = 0.1;
    double accel = 1.0;
    double lastDt = 0.1;
    World::FrameLimits lastLimits;
    long frames = 0;
    bool inFrame = false;
    bool inPhysics = false;                        // the physics step is integrating
    std::vector<std::function<void()>> deferred;   // topology changes asked for meanwhile
    std::vector<VesselRec*> frameList;  // reused every frame

    std::vector<std::unique_ptr<Body>> bodies;
    std::vector<Body*> fixedBodies;  // those with no parent, in body order
    std::vector<std::unique_ptr<VesselRec>> vessels;  // live vessels, in creation order (and any deleted
                                                      // since the last frame's end)
    std::vector<std::unique_ptr<VesselRec>> departed;  // deleted vessels' records: their handles stay invalid
    std::vector<std::unique_ptr<Stack>> stacks;
    std::map<std::string, std::unique_ptr<ClassEntry>> classes;
    std::vector<std::unique_ptr<ClassEntry>> retiredClasses;  // replaced, still used by their vessels
    std::map<std::string, std::unique_ptr<Mesh>> meshTemplates;
    VesselRec* focus = nullptr;
    OBJHANDLE pendingFocus = nullptr;
    long nextOrder = 0;
    unsigned long long stackGeneration = 0;  // oapiStackGeneration

    std::vector<std::string> log;
    std::ofstream logFile;
    std::function<void(const std::string&)> listener;

    VesselRec* calling = nullptr;  // the vessel whose callback is running, if any
    InputBoxState inputBox;

    // --- world.cpp ---
    void WriteLog(const std::string& line);
    // "<op> of <vessel> refused ..." once per vessel and operation.
    void LogRefusal(const VesselRec* v, const char* op);
    // The time acceleration to use for x (> 0): capped at the maximum, logged once.
    double CappedAcceleration(double x);
    bool accelCapLogged = false;
    bool accelRefusalLogged = false;
    std::set<std::pair<const VesselRec*, std::string>> refusals;
    VesselRec* AsVessel(OBJHANDLE h) const {  // live vessel or null
        VesselRec* v = AsAnyVessel(h);
        return v && v->alive ? v : nullptr;
    }
    VesselRec* AsAnyVessel(OBJHANDLE h) const {  // vessel record, tombstones included
        if (!h || h->kind != Object::Kind::Vessel) return nullptr;
        auto* v = static_cast<VesselRec*>(h);
        return v->world == this ? v : nullptr;
    }
    Body* AsBody(OBJHANDLE h) const {  // a body of this world or null
        if (!h || h->kind != Object::Kind::Body) return nullptr;
        auto* b = static_cast<Body*>(h);
        if (b->index < 0 || b->index >= static_cast<int>(bodies.size()) || bodies[b->index].get() != b) return nullptr;
        return b;
    }
    Body* BodyByName(const std::string& name) const;
    VesselRec* VesselNamed(const std::string& name) const;
    double MJD() const { return mjd0 + simt / 86400.0; }
    ClassEntry* FindClass(const std::string& className);
    VesselRec* NewVessel(const std::string& name, const std::string& className);
    void DestroyNow(VesselRec* v, bool callbacks);
    void ProcessDeletions();
    void SweepDeparted();  // moves deleted vessels' records from vessels to departed
    void CreateVisual(VesselRec* v);
    const Mesh& MeshTemplate(const std::string& name);
    template <class F>
    bool Guard(VesselRec* v, const char* what, F&& f);

    // --- bodies.cpp ---
    void InitBodies();
    void UpdateBodies(double t);
    // The bodies over the frame [simt, simt + dt] the physics step is about to
    // integrate: the cubic through their exact states at the ends of a span
    // of frames holding this one, from one orbit evaluation per body and span.
    // AdvanceBodies moves the bodies to the frame's end once simt has reached it.
    void BeginBodyFrame(double dt);
    void AdvanceBodies();
    // The cubic's error is at most r (w T)^4 / 384 for a body at distance r
    // turning at w about its parent over a span of T seconds. A span lasts as
    // many frames as keep w T within kMaxSpanTurn: 2e-9 m for the Moon, far
    // below what the ellipses' own rounding of their time argument leaves
    // (5e-6 m; over the span that is 1e-10 of the bodies' speeds). A frame
    // turning a body by more than kMaxInterpolatedTurn has each instant
    // evaluated on the ellipses.
    static constexpr double kMaxSpanTurn = 2e-4;          // [rad]
    static constexpr double kMaxInterpolatedTurn = 1e-3;  // [rad] per frame
    struct BodyFrame {
        double t0 = 0, t1 = -1, mjd0 = 0;
        bool interpolate = false;    // false: every instant from the ellipses
        bool exactOnly = false;      // set by tests to compare with the ellipses
        double s0 = 0, s1 = -1;      // the span, relative to the parents:
        VECTOR3 localPos0[kMaxBodies], localVel0[kMaxBodies];  // at s0
        VECTOR3 localPos1[kMaxBodies], localVel1[kMaxBodies];  // at s1, from the ellipses
    } bodyFrame;
    // Global positions of all bodies at simulation time t, parents first
    // (valid until the next call): inside the frame being integrated from its
    // cubic, elsewhere from the ellipses.
    const VECTOR3* BodyPositionsAt(double t) const;
    mutable double memoTime = -1e300, memoMjd0 = 0;
    mutable bool memoCubic = false;              // memoLocal came from the frame's cubic
    mutable VECTOR3 memoPos[kMaxBodies];
    mutable VECTOR3 memoLocal[kMaxBodies];       // relative to the parents
    Body* DominantBody(const VECTOR3& gpos) const;
    void UpdateReference(Stack& s);
    // Position and velocity of a relative to b, summed along the chain of
    // parents so that no precision is lost to large global coordinates.
    VECTOR3 BodyOffset(const Body* a, const Body* b) const;
    VECTOR3 BodyVelOffset(const Body* a, const Body* b) const;
    // Most questions are about the vessel's own reference: no chain to walk.
    VECTOR3 RelPos(const VesselRec* v, const Body* b) const {
        const Stack& s = *v->stack;
        return s.rpos + Mul(s.R, v->o) + (b == s.ref ? VECTOR3{0, 0, 0} : BodyOffset(s.ref, b));
    }
    VECTOR3 RelVel(const VesselRec* v, const Body* b) const {
        const Stack& s = *v->stack;
        return s.rvel + Mul(s.R, Cross(v->o, s.omega)) + (b == s.ref ? VECTOR3{0, 0, 0} : BodyVelOffset(s.ref, b));
    }
    // First minus second, for any two objects; false if either is unknown.
    // Only the parts asked for (non-null) are computed.
    bool Relative(OBJHANDLE a, OBJHANDLE b, VECTOR3* pos, VECTOR3* vel) const;

    // --- gravity.cpp ---
    // What the gravity near body ref needs of the bodies at one instant: their
    // positions relative to ref and the pull of each on ref itself (the
    // indirect term GM D/|D|^3, where D is not 0).
    struct FieldTerm {  // one other body that pulls
        double GM;
        VECTOR3 offset;
    };
    struct GravityField {
        int ref = -1;
        double refGM = 0;
        int n = 0;                          // the other bodies that pull, in body order:
        const FieldTerm* terms = nullptr;   // n terms, held by whoever made the field
        VECTOR3 indirect{0, 0, 0};          // the sum of their pulls on ref, the same at every x
    };
    // The field of the bodies at pos (ref's at origin), its terms in terms.
    void MakeField(int refIndex, const VECTOR3* pos, const VECTOR3& origin, FieldTerm* terms,
                   GravityField& f) const;
    // Gravity at x relative to body f.ref, in that body's frame.
    VECTOR3 GravityNear(const GravityField& f, const VECTOR3& x) const;
    // The field at simulation time t from BodyPositionsAt (valid until the
    // next call), kept with the instant it remembers.
    const GravityField& FieldAt(double t, int refIndex) const;
    mutable GravityField memoField;
    mutable FieldTerm memoTerms[kMaxBodies];
    mutable GravityField sharedField;  // what FieldAt returns from the table below (its terms there)
    // Every field made since the bodies' frame last changed, by instant and
    // reference: the stacks of a frame and their substeps ask for the same
    // instants, and each is made once (a field depends on nothing else while
    // the frame's cubic stands). Open addressing over a power-of-two table;
    // a slot of an older epoch is empty. At most kMaxSharedFields fields are
    // kept in an epoch; beyond them FieldAt makes each field as it is asked.
    struct FieldSlot {
        double t = 0, mjd0 = 0;
        unsigned long long epoch = 0;
        int ref = -1, n = 0;
        double refGM = 0;
        VECTOR3 indirect{0, 0, 0};
        std::size_t terms = 0;  // first of its n terms in sharedTerms
    };
    static constexpr std::size_t kMaxSharedFields = 4096;
    mutable std::vector<FieldSlot> fieldSlots;
    mutable std::vector<FieldTerm> sharedTerms;
    mutable std::size_t sharedCount = 0;      // fields kept in this epoch
    mutable unsigned long long fieldEpoch = 1;
    void ForgetSharedFields() const {
        ++fieldEpoch;
        sharedCount = 0;
    }

    // --- step.cpp ---
    void PhysicsStep(double dt);
    void StepStack(Stack& s, double dt);
    // One integration step of dt from t0; the last of a frame of frameDt
    // also makes the frame's thruster and tank reports.
    void StepOnce(Stack& s, double dt, double t0, bool first, bool last, double frameDt);
    double Substeps(const Stack& s, double dt, double flow) const;
    std::string StackNames(const Stack& s) const;  // its vessels' names, for messages
    void ComputeReports(Stack& s);

    // --- surface.cpp ---
    void CheckGround(Stack& s);
    void PlaceLanded(Stack& s, Body* body, const VECTOR3& dirUp);

    // --- atmosphere.cpp ---
    double AtmPressure(const Body* b, double alt) const;
    double AtmDensity(const Body* b, double alt) const;
    // Aerodynamic force and torque (stack frame, about com) on a stack moving
    // through the air at vAir (stack frame) and spinning at omega, at altitude alt.
    void AirLoads(Stack& s, const VECTOR3& com, const VECTOR3& vAir, const VECTOR3& omega, double alt, VECTOR3& F,
                  VECTOR3& T);

    // --- stacks.cpp ---
    Stack* NewStack(VesselRec* v);
    void RemoveStack(Stack* s);
    VECTOR3 StackCoM(const Stack& s, double* mass = nullptr) const;   // stack frame, from root
    MATRIX3 StackInertia(const Stack& s, const VECTOR3& com) const;   // about com, stack frame
    void UpdateMassProperties(Stack& s);  // s.M, s.com, s.I, s.Iinv for the members as they are now
    // Global state of a vessel.
    VECTOR3 VesselPos(const VesselRec* v) const;
    VECTOR3 VesselVel(const VesselRec* v) const;
    MATRIX3 VesselR(const VesselRec* v) const { return MatMul(v->stack->R, v->Q); }
    VECTOR3 VesselOmega(const VesselRec* v) const { return TMul(v->Q, v->stack->omega); }
    void SetVesselState(VesselRec* v, Body* ref, const VECTOR3& rpos, const VECTOR3& rvel, const MATRIX3& R,
                        const VECTOR3& omega);
    void SetVesselRotation(VesselRec* v, const MATRIX3& R);
    void SetVesselOmega(VesselRec* v, const VECTOR3& omega);
    void ShiftCoM(VesselRec* v, const VECTOR3& shift);
    double Altitude(const VesselRec* v) const;

    // Joins b's rigid body to a's so that the given points meet. dock: the
    // approach directions become opposite; otherwise parallel. conserve:
    // momentum of both is kept; otherwise the joined body moves as a did.
    void Join(VesselRec* a, const VECTOR3& pA, const VECTOR3& dA, const VECTOR3& rA, VesselRec* b,
              const VECTOR3& pB, const VECTOR3& dB, const VECTOR3& rB, bool dock, bool conserve, bool rotate);
    void SplitIfNeeded(Stack* s);
    bool SameStack(const VesselRec* a, const VesselRec* b) const { return a->stack == b->stack; }
    // Docking with events; returns 0, 1 (port in use / same stack), 2 (bad index).
    int DockVessels(VesselRec* a, int pa, VesselRec* b, int pb, bool events, bool conserve, std::string* err);
    int CheckDock(VesselRec* a, int pa, VesselRec* b, int pb, std::string* err) const;  // DockVessels' checks
    bool CanAttach(const VesselRec* parent, const Attachment* pa, const VesselRec* child,
                   const Attachment* ca) const;
    bool UndockPort(VesselRec* a, int port, bool events);
    bool AttachVessels(VesselRec* parent, Attachment* pa, VesselRec* child, Attachment* ca, bool conserve);
    bool DetachAttachment(Attachment* pa, double vel);

    // --- scenario.cpp ---
    void LoadScenarioText(const std::string& text, const std::string& source);
    std::string SaveScenarioText();
    std::vector<std::string> SavedStateLines(VesselRec* v);  // v's block as a save writes it
    // Only v's lines with one of keys, into lines (its strings reused);
    // returns how many.
    size_t SavedStateLines(VesselRec* v, const std::vector<std::string>& keys, std::vector<std::string>& lines);
    ScenarioStream keyedSave;
    void ApplyStatus(VesselRec* v, ScnStatus& st);
    void WriteStandardLines(VesselRec* v, ScenarioStream* out);
    std::vector<std::string> MotionLines(const VesselRec* v) const;  // POS, VEL, ATT, ANGVEL as saved
    bool ParseStandardLine(const char* line, ScnStatus& st, std::string& err, bool& known);

    // --- orbit.cpp ---
    bool Elements(const VesselRec* v, const Body* ref, ELEMENTS& el, ORBITPARAM* prm, double mjdRef,
                  int frame) const;
};

template <class F>
bool World::Impl::Guard(VesselRec* v, const char* what, F&& f) {
    VesselRec* outer = calling;
    calling = v;
    try {
        f();
        calling = outer;
        return true;
    } catch (const std::exception& e) {
        calling = outer;
        WriteLog("Exception in " + (v ? v->className : std::string("?")) + " " + what + ": " + e.what());
    } catch (...) {
        calling = outer;
        WriteLog("Exception in " + (v ? v->className : std::string("?")) + " " + what + ": unknown exception");
    }
    return false;
}

// Exhaust velocity and maximum thrust of a thruster at ambient pressure p.
double ThrusterIspAt(const Thruster& t, double p);
double ThrusterMaxAt(const Thruster& t, double p);

// The world whose modules are being called (see World::Current), kept at hand
// for the free functions every module call goes through.
extern World::Impl* gCurrentWorld;
inline World::Impl* CurrentImpl() { return gCurrentWorld; }
// Live vessel of the current world, or null.
inline VesselRec* RecOf(OBJHANDLE h) { return gCurrentWorld ? gCurrentWorld->AsVessel(h) : nullptr; }

}  // namespace host
