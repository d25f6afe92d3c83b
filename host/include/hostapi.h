// The host's vessel interface: the types, vessel classes and free functions a
// vessel module is written against. The headless simulator in host/src
// implements every declaration here.
//
// Conventions (see ARCHITECTURE.md): frames are left-handed; a vessel frame has
// x right (pitch axis), y up (yaw axis), z forward (roll and main-thrust axis).
// Units are SI. Angles are radians unless a name says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>

// ---------------------------------------------------------------------------
// Basic values
// ---------------------------------------------------------------------------

typedef std::uint32_t DWORD;
typedef unsigned int UINT;

struct VECTOR3 {
    double x, y, z;
};

// 3x3 matrix stored row by row.
struct MATRIX3 {
    double m11, m12, m13;
    double m21, m22, m23;
    double m31, m32, m33;
};

inline VECTOR3 _V(double x, double y, double z) { return VECTOR3{x, y, z}; }
inline MATRIX3 _M(double m11, double m12, double m13, double m21, double m22, double m23,
                  double m31, double m32, double m33) {
    return MATRIX3{m11, m12, m13, m21, m22, m23, m31, m32, m33};
}

inline VECTOR3 operator+(const VECTOR3& a, const VECTOR3& b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline VECTOR3 operator-(const VECTOR3& a, const VECTOR3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline VECTOR3 operator-(const VECTOR3& a) { return {-a.x, -a.y, -a.z}; }
inline VECTOR3 operator*(const VECTOR3& a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline VECTOR3 operator*(double s, const VECTOR3& a) { return {a.x * s, a.y * s, a.z * s}; }
inline VECTOR3 operator/(const VECTOR3& a, double s) { return {a.x / s, a.y / s, a.z / s}; }
inline VECTOR3& operator+=(VECTOR3& a, const VECTOR3& b) { a.x += b.x; a.y += b.y; a.z += b.z; return a; }
inline VECTOR3& operator-=(VECTOR3& a, const VECTOR3& b) { a.x -= b.x; a.y -= b.y; a.z -= b.z; return a; }

// Colours are 0x00BBGGRR.
struct COLOUR4 {
    float r, g, b, a;
};

// ---------------------------------------------------------------------------
// Handles. Opaque to modules; they belong to the host and are never freed by
// a module. A handle of a deleted vessel stops resolving (oapiGetVesselInterface
// returns null) but stays safe to pass to the host.
// ---------------------------------------------------------------------------

namespace host {
struct Object;
struct Thruster;
struct ThrusterGroup;
struct Propellant;
struct Dock;
struct Attachment;
struct Visual;
struct Mesh;
struct AnimationComponent;
struct Airfoil;
struct ScenarioStream;
struct ExhaustStream;
}  // namespace host

typedef host::Object* OBJHANDLE;
typedef host::Thruster* THRUSTER_HANDLE;
typedef host::ThrusterGroup* THGROUP_HANDLE;
typedef host::Propellant* PROPELLANT_HANDLE;
typedef host::Dock* DOCKHANDLE;
typedef host::Attachment* ATTACHMENTHANDLE;
typedef host::Visual* VISHANDLE;
typedef host::Mesh* MESHHANDLE;
typedef host::AnimationComponent* ANIMATIONCOMPONENT_HANDLE;
typedef host::Airfoil* AIRFOILHANDLE;
typedef host::ScenarioStream* FILEHANDLE;
typedef host::ExhaustStream* PSTREAM_HANDLE;
typedef void* SURFHANDLE;

// Object types reported by oapiGetObjectType.
enum {
    OBJTP_INVALID = 0,
    OBJTP_GENERIC = 1,
    OBJTP_CBODY = 2,
    OBJTP_STAR = 3,
    OBJTP_PLANET = 4,
    OBJTP_VESSEL = 10,
};

// ---------------------------------------------------------------------------
// Thruster groups
// ---------------------------------------------------------------------------

enum THGROUP_TYPE {
    THGROUP_MAIN = 0,
    THGROUP_RETRO = 1,
    THGROUP_HOVER = 2,
    THGROUP_ATT_PITCHUP = 3,
    THGROUP_ATT_PITCHDOWN = 4,
    THGROUP_ATT_YAWLEFT = 5,
    THGROUP_ATT_YAWRIGHT = 6,
    THGROUP_ATT_BANKLEFT = 7,
    THGROUP_ATT_BANKRIGHT = 8,
    THGROUP_ATT_RIGHT = 9,
    THGROUP_ATT_LEFT = 10,
    THGROUP_ATT_UP = 11,
    THGROUP_ATT_DOWN = 12,
    THGROUP_ATT_FORWARD = 13,
    THGROUP_ATT_BACK = 14,
    THGROUP_USER = 64,
};

// Reference pressure at which a thruster's "reference" thrust and exhaust
// velocity are quoted.
constexpr double kDefaultRefPressure = 101400.0;  // [Pa]

// ---------------------------------------------------------------------------
// Records passed between host and modules
// ---------------------------------------------------------------------------

// Vessel status: position and velocity relative to the reference body, in
// global axes.
struct VESSELSTATUS {
    VECTOR3 rpos;      // [m]
    VECTOR3 rvel;      // [m/s]
    VECTOR3 vrot;      // angular velocity, body axes [rad/s]
    VECTOR3 arot;      // attitude as the Euler triple of GetGlobalOrientation [rad]
    OBJHANDLE rbody;   // reference body
    int status;        // 0 free flight, 1 landed
};

// Osculating elements relative to a body.
struct ELEMENTS {
    double a;       // semi-major axis [m]
    double e;       // eccentricity
    double i;       // inclination [rad]
    double theta;   // longitude of the ascending node [rad]
    double omegab;  // longitude of periapsis [rad]
    double L;       // mean longitude at the epoch [rad]
};

// Derived orbit parameters.
struct ORBITPARAM {
    double semiMinor;     // [m]
    double periDist;      // periapsis distance from the body's centre [m]
    double apoDist;       // apoapsis distance [m]; negative for an open orbit
    double meanAnomaly;   // [rad]
    double trueAnomaly;   // [rad]
    double meanLong;      // [rad]
    double trueLong;      // [rad]
    double eccAnomaly;    // [rad]
    double T;             // orbital period [s]; 0 for an open orbit
    double timeToPeri;    // [s]
    double timeToApo;     // [s]
};

// Frame flags for GetElements.
enum { FRAME_ECL = 0, FRAME_EQU = 1 };

struct BEACONLIGHTSPEC {
    int shape;         // 0 compact, 1 diffuse, 2 star
    VECTOR3* pos;      // vessel frame [m]; the module keeps the storage
    VECTOR3* col;      // r, g, b in 0..1
    double size;       // [m]
    double falloff;
    double period;     // [s]; 0 steady
    double duration;   // [s]
    double tofs;       // time offset [s]
    bool active;
};

struct PARTICLESTREAMSPEC {
    DWORD flags;
    double srcsize;      // [m]
    double srcrate;      // [1/s]
    double v0;           // emission velocity [m/s]
    double srcspread;
    double lifetime;     // [s]
    double growthrate;   // [m/s]
    double atmslowdown;
    int ltype;           // 0 emissive, 1 diffuse
    int levelmap;        // 0 flat, 1 linear, 2 square root, 3 plinear, 4 plog
    double lmin, lmax;
    int atmsmap;         // 0 flat, 1 linear, 2 logarithmic
    double amin, amax;
    SURFHANDLE tex;
};
enum { PARTICLE_EMISSIVE = 0, PARTICLE_DIFFUSE = 1 };
enum { PARTICLE_LVL_FLAT = 0, PARTICLE_LVL_LIN = 1, PARTICLE_LVL_SQRT = 2, PARTICLE_LVL_PLIN = 3, PARTICLE_LVL_PSQRT = 4 };
enum { PARTICLE_ATM_FLAT = 0, PARTICLE_ATM_LIN = 1, PARTICLE_ATM_PLOG = 2 };

// Animation components.
struct MGROUP_TRANSFORM {
    enum Kind { NONE, ROTATE, TRANSLATE, SCALE };
    MGROUP_TRANSFORM(Kind k, UINT mesh_, const UINT* groups, UINT ngroups_)
        : kind(k), mesh(mesh_), grp(groups), ngrp(ngroups_) {}
    virtual ~MGROUP_TRANSFORM() = default;
    Kind kind;
    UINT mesh;
    const UINT* grp;  // the module keeps the storage
    UINT ngrp;
};

struct MGROUP_ROTATE : MGROUP_TRANSFORM {
    MGROUP_ROTATE(UINT mesh_, const UINT* groups, UINT ngroups_, const VECTOR3& ref_, const VECTOR3& axis_,
                  float angle_)
        : MGROUP_TRANSFORM(ROTATE, mesh_, groups, ngroups_), ref(ref_), axis(axis_), angle(angle_) {}
    VECTOR3 ref;
    VECTOR3 axis;
    float angle;  // [rad]
};

struct MGROUP_TRANSLATE : MGROUP_TRANSFORM {
    MGROUP_TRANSLATE(UINT mesh_, const UINT* groups, UINT ngroups_, const VECTOR3& shift_)
        : MGROUP_TRANSFORM(TRANSLATE, mesh_, groups, ngroups_), shift(shift_) {}
    VECTOR3 shift;
};

// Meshes: a group names the material it is drawn with.
struct MESHGROUP {
    UINT MtrlIdx;
};
struct MATERIAL {
    COLOUR4 diffuse;
    COLOUR4 ambient;
    COLOUR4 specular;
    COLOUR4 emissive;
    float power;
};

struct HUDPAINTSPEC {
    int W, H;    // size of the HUD area [pixels]
    int CX, CY;  // its centre
    double Scale;
    int Markersize;
};

namespace oapi {
// A surface the HUD is drawn on. The host's headless implementation records
// every text with its position and colour.
class Sketchpad {
public:
    virtual ~Sketchpad() = default;
    // Sets the text colour (0x00BBGGRR) and returns the previous one.
    virtual DWORD SetTextColor(DWORD col) = 0;
    // Draws len characters of str at (x, y). str need not be terminated.
    virtual bool Text(int x, int y, const char* str, int len) = 0;
};
}  // namespace oapi

// Airfoil coefficient function: angle of attack [rad, -pi..pi], Mach number and
// Reynolds number in; lift, moment and drag coefficients out.
class VESSEL;
typedef void (*AirfoilCoeffFuncEx)(VESSEL* v, double aoa, double M, double Re, void* context, double* cl,
                                   double* cm, double* cd);
enum AIRFOIL_ORIENTATION { LIFT_VERTICAL = 0, LIFT_HORIZONTAL = 1 };

// Input-box callback: returns true to close the box.
typedef bool (*InputBoxCallback)(void* id, char* str, void* usrdata);

// ---------------------------------------------------------------------------
// Key codes (keyboard scan codes) and key-state helpers
// ---------------------------------------------------------------------------

enum : DWORD {
    OAPI_KEY_ESCAPE = 0x01,
    OAPI_KEY_1 = 0x02, OAPI_KEY_2 = 0x03, OAPI_KEY_3 = 0x04, OAPI_KEY_4 = 0x05, OAPI_KEY_5 = 0x06,
    OAPI_KEY_6 = 0x07, OAPI_KEY_7 = 0x08, OAPI_KEY_8 = 0x09, OAPI_KEY_9 = 0x0A, OAPI_KEY_0 = 0x0B,
    OAPI_KEY_Q = 0x10, OAPI_KEY_W = 0x11, OAPI_KEY_E = 0x12, OAPI_KEY_R = 0x13, OAPI_KEY_T = 0x14,
    OAPI_KEY_Y = 0x15, OAPI_KEY_U = 0x16, OAPI_KEY_I = 0x17, OAPI_KEY_O = 0x18, OAPI_KEY_P = 0x19,
    OAPI_KEY_LCONTROL = 0x1D,
    OAPI_KEY_A = 0x1E, OAPI_KEY_S = 0x1F, OAPI_KEY_D = 0x20, OAPI_KEY_F = 0x21, OAPI_KEY_G = 0x22,
    OAPI_KEY_H = 0x23, OAPI_KEY_J = 0x24, OAPI_KEY_K = 0x25, OAPI_KEY_L = 0x26,
    OAPI_KEY_LSHIFT = 0x2A,
    OAPI_KEY_Z = 0x2C, OAPI_KEY_X = 0x2D, OAPI_KEY_C = 0x2E, OAPI_KEY_V = 0x2F, OAPI_KEY_B = 0x30,
    OAPI_KEY_N = 0x31, OAPI_KEY_M = 0x32,
    OAPI_KEY_LALT = 0x38,
    OAPI_KEY_RCONTROL = 0x9D,
    OAPI_KEY_RALT = 0xB8,
    OAPI_KEY_UP = 0xC8, OAPI_KEY_LEFT = 0xCB, OAPI_KEY_RIGHT = 0xCD, OAPI_KEY_DOWN = 0xD0,
    OAPI_KEY_INSERT = 0xD2, OAPI_KEY_DELETE = 0xD3,
};
// A key-state array has 256 entries; an entry is held when bit 0x80 is set.
inline bool KEYDOWN(const char* kstate, DWORD key) { return (static_cast<unsigned char>(kstate[key]) & 0x80) != 0; }
inline bool KEYMOD_CONTROL(const char* k) { return KEYDOWN(k, OAPI_KEY_LCONTROL) || KEYDOWN(k, OAPI_KEY_RCONTROL); }
inline bool KEYMOD_ALT(const char* k) { return KEYDOWN(k, OAPI_KEY_LALT) || KEYDOWN(k, OAPI_KEY_RALT); }

// ---------------------------------------------------------------------------
// Vessel classes
// ---------------------------------------------------------------------------

// The interface of one vessel. Modules derive from VESSEL3 and override the
// callbacks; the host implements every non-virtual operation.
class VESSEL {
public:
    VESSEL(OBJHANDLE hVessel, int fmodel = 1);
    virtual ~VESSEL();

    // --- identity ---
    OBJHANDLE GetHandle() const;
    const char* GetName() const;
    const char* GetClassNameA() const;
    int GetFlightModel() const;

    // --- set-up ---
    void SetSize(double size);
    void SetEmptyMass(double m);
    void SetPMI(const VECTOR3& pmi);
    void SetCrossSections(const VECTOR3& cs);
    void SetRotDrag(const VECTOR3& rd);
    void SetTouchdownPoints(const VECTOR3& pt1, const VECTOR3& pt2, const VECTOR3& pt3);
    void SetClipRadius(double rad);
    void SetCameraOffset(const VECTOR3& ofs);
    void EnableTransponder(bool enable);
    void SetTransponderChannel(DWORD ch);
    DOCKHANDLE CreateDock(const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot);
    bool EnableIDS(DOCKHANDLE hDock, bool bEnable);
    void SetIDSChannel(DOCKHANDLE hDock, DWORD ch);
    AIRFOILHANDLE CreateAirfoil3(AIRFOIL_ORIENTATION align, const VECTOR3& ref, AirfoilCoeffFuncEx cf,
                                 void* context, double c, double S, double A);
    UINT AddMesh(const char* meshname, const VECTOR3* ofs = nullptr);
    bool SetMeshVisibilityMode(UINT meshidx, int mode);
    void AddBeacon(BEACONLIGHTSPEC* bs);
    bool DelBeacon(BEACONLIGHTSPEC* bs);
    UINT CreateAnimation(double initial_state);
    ANIMATIONCOMPONENT_HANDLE AddAnimationComponent(UINT anim, double state0, double state1,
                                                    MGROUP_TRANSFORM* trans,
                                                    ANIMATIONCOMPONENT_HANDLE parent = nullptr);
    bool SetAnimation(UINT anim, double state);
    double GetAnimation(UINT anim) const;
    ATTACHMENTHANDLE CreateAttachment(bool toparent, const VECTOR3& pos, const VECTOR3& dir, const VECTOR3& rot,
                                      const char* id, bool loose = false);

    // --- thrusters ---
    THRUSTER_HANDLE CreateThruster(const VECTOR3& pos, const VECTOR3& dir, double maxth0,
                                   PROPELLANT_HANDLE hp = nullptr, double isp0 = 0.0, double isp_ref = 0.0,
                                   double p_ref = kDefaultRefPressure);
    THGROUP_HANDLE CreateThrusterGroup(THRUSTER_HANDLE* th, int nth, THGROUP_TYPE thgt);
    // Exhaust flame at the thruster's own position, opposite its direction.
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, SURFHANDLE tex = nullptr);
    // Exhaust flame at a given position and direction (vessel frame).
    UINT AddExhaust(THRUSTER_HANDLE th, double lscale, double wscale, const VECTOR3& pos, const VECTOR3& dir,
                    SURFHANDLE tex = nullptr);
    PSTREAM_HANDLE AddExhaustStream(THRUSTER_HANDLE th, const VECTOR3& pos, PARTICLESTREAMSPEC* pss = nullptr);
    UINT GetThrusterCount() const;
    THRUSTER_HANDLE GetThrusterHandleByIndex(UINT idx) const;
    double GetThrusterLevel(THRUSTER_HANDLE th) const;
    void SetThrusterLevel(THRUSTER_HANDLE th, double level);
    void SetThrusterLevel_SingleStep(THRUSTER_HANDLE th, double level);
    THGROUP_HANDLE GetThrusterGroupHandle(THGROUP_TYPE thgt) const;
    UINT GetGroupThrusterCount(THGROUP_HANDLE thg) const;
    UINT GetGroupThrusterCount(THGROUP_TYPE thgt) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_HANDLE thg, UINT idx) const;
    THRUSTER_HANDLE GetGroupThruster(THGROUP_TYPE thgt, UINT idx) const;
    double GetThrusterGroupLevel(THGROUP_HANDLE thg) const;
    double GetThrusterGroupLevel(THGROUP_TYPE thgt) const;
    void SetThrusterGroupLevel(THGROUP_HANDLE thg, double level);
    void SetThrusterGroupLevel(THGROUP_TYPE thgt, double level);
    void SetThrusterDir(THRUSTER_HANDLE th, const VECTOR3& dir);
    void GetThrusterDir(THRUSTER_HANDLE th, VECTOR3& dir) const;
    void GetThrusterRef(THRUSTER_HANDLE th, VECTOR3& pos) const;
    // Maximum thrust and exhaust velocity at ambient pressure p_ref.
    double GetThrusterMax(THRUSTER_HANDLE th, double p_ref) const;
    double GetThrusterMax0(THRUSTER_HANDLE th) const;
    double GetThrusterIsp(THRUSTER_HANDLE th, double p_ref) const;
    double GetThrusterIsp0(THRUSTER_HANDLE th) const;
    PROPELLANT_HANDLE GetThrusterResource(THRUSTER_HANDLE th) const;

    // --- propellant ---
    // A negative mass fills the tank.
    PROPELLANT_HANDLE CreatePropellantResource(double maxmass, double mass = -1.0, double efficiency = 1.0);
    UINT GetPropellantCount() const;
    PROPELLANT_HANDLE GetPropellantHandleByIndex(UINT idx) const;
    double GetPropellantMass(PROPELLANT_HANDLE ph) const;
    void SetPropellantMass(PROPELLANT_HANDLE ph, double mass);
    double GetPropellantMaxMass(PROPELLANT_HANDLE ph) const;
    double GetPropellantEfficiency(PROPELLANT_HANDLE ph) const;
    double GetPropellantFlowrate(PROPELLANT_HANDLE ph) const;
    double GetFuelMass() const;

    // --- docks and attachments ---
    UINT DockCount() const;
    DOCKHANDLE GetDockHandle(UINT n) const;
    void GetDockParams(DOCKHANDLE dock, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const;
    OBJHANDLE GetDockStatus(DOCKHANDLE dock) const;
    // 1 when something is docked at port n, else 0.
    UINT DockingStatus(UINT n) const;
    // Docks port n of this vessel to port tgtn of target. Returns 0 on success,
    // 1 when a port is taken, 2 when an index is invalid.
    int Dock(OBJHANDLE target, UINT n, UINT tgtn, UINT mode = 1);
    bool Undock(UINT n);
    DWORD AttachmentCount(bool toparent) const;
    ATTACHMENTHANDLE GetAttachmentHandle(bool toparent, DWORD i) const;
    void GetAttachmentParams(ATTACHMENTHANDLE attachment, VECTOR3& pos, VECTOR3& dir, VECTOR3& rot) const;
    OBJHANDLE GetAttachmentStatus(ATTACHMENTHANDLE attachment) const;
    bool AttachChild(OBJHANDLE child, ATTACHMENTHANDLE attachment, ATTACHMENTHANDLE child_attachment);
    bool DetachChild(ATTACHMENTHANDLE attachment, double vel = 0.0);

    // --- state ---
    double GetMass() const;
    void GetPMI(VECTOR3& pmi) const;
    double GetSize() const;
    double GetEmptyMass() const;
    double GetCOG_elev() const;
    void ShiftCentreOfMass(const VECTOR3& shift);
    void GetForceVector(VECTOR3& F) const;
    void GetWeightVector(VECTOR3& G) const;
    void GetTorqueVector(VECTOR3& M) const;
    void GetAngularVel(VECTOR3& avel) const;
    void SetAngularVel(const VECTOR3& avel);
    void GetGlobalOrientation(VECTOR3& arot) const;
    void SetGlobalOrientation(const VECTOR3& arot);
    void GetRotationMatrix(MATRIX3& R) const;
    void SetRotationMatrix(const MATRIX3& R);
    void GetGlobalPos(VECTOR3& pos) const;
    void GetGlobalVel(VECTOR3& vel) const;
    void GetRelativePos(OBJHANDLE hRef, VECTOR3& pos) const;
    void GetRelativeVel(OBJHANDLE hRef, VECTOR3& vel) const;
    void GetStatus(VESSELSTATUS& status) const;
    double GetAltitude() const;
    double GetAtmPressure() const;
    double GetAtmDensity() const;
    double GetDynPressure() const;
    bool GroundContact() const;
    double GetGravityGradientDamping() const;
    void Global2Local(const VECTOR3& glob, VECTOR3& loc) const;
    void Local2Global(const VECTOR3& loc, VECTOR3& glob) const;
    void GlobalRot(const VECTOR3& rloc, VECTOR3& rglob) const;

    // --- orbit ---
    OBJHANDLE GetGravityRef() const;
    // Elements relative to hRef; frame is FRAME_ECL or FRAME_EQU. prm may be null.
    bool GetElements(OBJHANDLE hRef, ELEMENTS& el, ORBITPARAM* prm = nullptr, double mjd_ref = 0.0,
                     int frame = FRAME_ECL) const;
    OBJHANDLE GetPeDist(double& pedist) const;
    OBJHANDLE GetApDist(double& apdist) const;

    // --- visual ---
    MESHHANDLE GetMesh(VISHANDLE vis, UINT idx) const;

    // --- scenario ---
    // Parses one of the host's standard vessel lines into status; unknown lines
    // are kept and written back on save.
    void ParseScenarioLineEx(char* line, void* status);

    // --- callbacks with the host's default behaviour ---
    virtual void clbkSetClassCaps(FILEHANDLE cfg);
    virtual void clbkSaveState(FILEHANDLE scn);  // writes the standard lines
    virtual void clbkLoadStateEx(FILEHANDLE scn, void* status);
    virtual void clbkPostCreation();
    virtual void clbkPreStep(double simt, double simdt, double mjd);
    virtual void clbkPostStep(double simt, double simdt, double mjd);
    virtual void clbkVisualCreated(VISHANDLE vis, int refcount);
    virtual void clbkVisualDestroyed(VISHANDLE vis, int refcount);
    virtual void clbkDockEvent(int dock, OBJHANDLE mate);
    virtual int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate);

protected:
    OBJHANDLE hVessel_;
    int flightModel_;
};

class VESSEL2 : public VESSEL {
public:
    VESSEL2(OBJHANDLE hVessel, int fmodel = 1) : VESSEL(hVessel, fmodel) {}
};

class VESSEL3 : public VESSEL2 {
public:
    VESSEL3(OBJHANDLE hVessel, int fmodel = 1) : VESSEL2(hVessel, fmodel) {}
    virtual int clbkGeneric(int msgid, int prm, void* context);
    // The host's default HUD (navigation and RCS mode indicators when enabled).
    virtual bool clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp);
};

// ---------------------------------------------------------------------------
// Free functions
// ---------------------------------------------------------------------------

// Objects and vessels.
VESSEL* oapiGetVesselInterface(OBJHANDLE hVessel);
OBJHANDLE oapiGetObjectByName(const char* name);
int oapiGetObjectType(OBJHANDLE hObj);
void oapiGetObjectName(OBJHANDLE hObj, char* name, int n);
double oapiGetMass(OBJHANDLE hObj);
double oapiGetSize(OBJHANDLE hObj);
void oapiGetGlobalPos(OBJHANDLE hObj, VECTOR3* pos);
void oapiGetGlobalVel(OBJHANDLE hObj, VECTOR3* vel);
// "first minus second"
void oapiGetRelativePos(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* pos);
void oapiGetRelativeVel(OBJHANDLE hObj, OBJHANDLE hRef, VECTOR3* vel);
// Deletion happens at the end of the frame; hFocus may name a vessel to focus.
bool oapiDeleteVessel(OBJHANDLE hVessel, OBJHANDLE hFocus = nullptr);
OBJHANDLE oapiGetFocusObject();
// Counts every change of who is joined to whom: each dock, undock, attach and
// detach, and each vessel made or deleted (at least 1 once a vessel exists).
// A module that keeps what its stack looked like need look again only when
// this has moved.
unsigned long long oapiStackGeneration();
// Whether a save being written to scn keeps lines that begin with key (a
// line's leading words, such as "THRUST" or "AUTORCS SET"): 0 when none that
// could begin so is kept, so that a writer need not format them. A reader of
// a few values (telemetry) saves with such a filter; a whole save keeps
// every line. Only this host offers it: a module looks it up at run time
// (dlsym) and writes every line without it.
extern "C" int oapiScenarioWants(FILEHANDLE scn, const char* key);

// Celestial bodies; index 0 is the star.
DWORD oapiGetGbodyCount();
OBJHANDLE oapiGetGbodyByIndex(int index);
OBJHANDLE oapiGetGbodyByName(const char* name);

// Time.
double oapiGetSimTime();
double oapiGetSimStep();
double oapiGetSimMJD();
double oapiGetTimeAcceleration();
void oapiSetTimeAcceleration(double warp);

// Visual.
MESHGROUP* oapiMeshGroup(MESHHANDLE hMesh, DWORD idx);
MATERIAL* oapiMeshMaterial(MESHHANDLE hMesh, DWORD idx);
DWORD oapiMeshGroupCount(MESHHANDLE hMesh);

// HUD.
void oapiSetDefNavDisplay(int mode);
void oapiSetDefRCSDisplay(int mode);

// Input: opens a text box; the callback runs when the box is answered.
void oapiOpenInputBox(const char* title, InputBoxCallback Clbk, const char* buf = nullptr, int vislen = 20,
                      void* usrdata = nullptr);

// Log and scenario.
void oapiWriteLog(const char* line);
// Next line of the vessel's block, leading blanks removed; false at its end.
bool oapiReadScenario_nextline(FILEHANDLE scn, char*& line);
void oapiWriteLine(FILEHANDLE scn, const char* line);

// Aerodynamics helpers.
// Induced drag coefficient cl^2 / (pi * A * e).
double oapiGetInducedDrag(double cl, double A, double e);
// Wave drag coefficient: 0 below M1, rising linearly to cmax at M2, cmax up to
// M3, then falling off as sqrt((M3^2-1)/(M^2-1)).
double oapiGetWaveDrag(double M, double M1, double M2, double M3, double cmax);

// Dates: "Aug 30 2010" -> 20100830.
int Date2Int(const char* date);

// Module entry points a vessel module exports with C linkage.
#define DLLCLBK extern "C" __attribute__((visibility("default")))
typedef VESSEL* (*VesselInitFunc)(OBJHANDLE hVessel, int flightmodel);
typedef void (*VesselExitFunc)(VESSEL* vessel);

// An entry point a module may also export, under the name
// kVesselFrameLimitsEntry; a host without it never calls it, and a module
// without it flies as before. Before sizing each frame this host asks every
// vessel of the module for the most time acceleration the coming frame may be
// flown at (*maxAcceleration, +infinity for no limit) and for the seconds
// until it must be woken (*wakeIn, +infinity for no moment): a step the vessel
// will take in its next pre-step (a cap it will set, a timed command, the
// start of a burn) then falls in a frame of the length it would have at that
// acceleration, instead of one frame late. Both start at +infinity; the
// function lowers them only.
typedef void (*VesselFrameLimitsFunc)(VESSEL* vessel, double* maxAcceleration, double* wakeIn);
inline constexpr const char* kVesselFrameLimitsEntry = "hostsimFrameLimits";

// Another optional entry, under the name kVesselPowerEntry: a vessel's
// electrical figures after its last power step, for this host's telemetry
// [W]: what its solar array gives, what the bus feeds its units, and what
// its battery gives (negative while it charges). Returns 0, leaving them
// as they are, for a vessel that has none.
typedef int (*VesselPowerFunc)(VESSEL* vessel, double* arrayW, double* busW, double* batteryW);
inline constexpr const char* kVesselPowerEntry = "hostsimPower";
