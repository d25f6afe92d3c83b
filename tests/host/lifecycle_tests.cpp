// The life of a vessel in the host: call order, the frame, deletion, guarded
// callbacks, keys, input boxes, generic messages, the HUD, visuals, log, time.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <stdexcept>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {

// The speed is that of a circular orbit at 7000 km radius whatever pos says: sqrt(GM / r) toward
// +z for a vessel on +x. A vessel placed at {8e6, 0, 0} gets the same speed, which there is more
// than circular speed.
VesselSpawn At(const std::string& name, const std::string& cls = "Scripted", VECTOR3 pos = {7e6, 0, 0}) {
    VesselSpawn s;
    s.name = name;
    s.className = cls;
    s.rpos = pos;
    s.rvel = {0, 0, std::sqrt(kEarthGM / 7e6)};
    return s;
}

}  // namespace

TEST(Lifecycle, CallbacksComeInTheHostsOrder) {
    World w(EarthOnly());
    Register(w);
    std::vector<std::string> calls;
    Script sc;
    // The Scripted class writes its own callback names into this vector; the step lambdas below
    // add their lines to the same one, so a single list shows the order of both.
    sc.calls = &calls;
    sc.setup = [](VESSEL* v) {
        v->CreateDock({0, 0, 1}, {0, 0, 1}, {0, 1, 0});
        v->CreateDock({0, 0, -1}, {0, 0, -1}, {0, -1, 0});
    };
    sc.preStep = [&](VESSEL* v, double simt, double dt, double mjd) {
        calls.push_back(std::string("pre ") + v->GetName() + " " + std::to_string(simt) + " " + std::to_string(dt));
        // The modules' date runs with the simulated time: the start date 51982 plus seconds over
        // 86400, read at the start of the step.
        EXPECT_DOUBLE_EQ(mjd, 51982.0 + simt / 86400.0);
    };
    sc.postStep = [&](VESSEL* v, double simt, double dt, double) {
        calls.push_back(std::string("post ") + v->GetName() + " " + std::to_string(simt) + " " + std::to_string(dt));
    };
    sc.postCreation = [&](VESSEL* v) {
        // Scenario docks are joined before any post-creation, without events.
        EXPECT_EQ(v->DockingStatus(std::string(v->GetName()) == "A" ? 0 : 1), 1u);
    };
    // The script has to be in place before the scenario loads, because setup and the class caps
    // run while the vessels are being created.
    SetScript(sc);
    w.LoadScenarioText(R"(BEGIN_SHIPS
A:Scripted
  POS 7000000 0 0
  DOCK 0:B:1
END
B:Scripted
  DOCK 1:A:0
END
END_SHIPS
)",
                       "order.scn");
    // Creation goes vessel by vessel, but post-creation starts after both vessels exist, and the
    // visuals come last. A dock event from the scenario's joined docks would show up here as an
    // extra entry.
    std::vector<std::string> expected = {"ovcInit",          "clbkSetClassCaps",  "ovcInit",           "clbkSetClassCaps",
                                         "clbkPostCreation", "clbkPostCreation",  "clbkVisualCreated", "clbkVisualCreated"};
    EXPECT_EQ(calls, expected);
    calls.clear();
    w.Frame();
    // The pre-steps of both vessels run before either post-step. With a step of 0.1 the pre-step
    // reads the time at the start of the frame, 0.0, and the post-step the time at its end, 0.1.
    EXPECT_EQ(calls, (std::vector<std::string>{"pre A 0.000000 0.100000", "pre B 0.000000 0.100000",
                                               "post A 0.100000 0.100000", "post B 0.100000 0.100000"}));
    // The script holds references to locals of this test. The world is declared first and so
    // destroyed last, after calls is gone; clearing the script here keeps its teardown callbacks
    // from writing into a dead vector.
    SetScript({});
}

// A vessel deleting itself in its pre-step still sees its post-step; after
// the frame it is gone, its mate got an undock event, and its handle answers
// nothing (ASan checks that nothing dangles).
TEST(Lifecycle, VesselDeletingItselfIsGoneAfterTheFrame) {
    World w(EarthOnly());
    Register(w);
    std::vector<std::string> calls;
    Script sc;
    sc.calls = &calls;
    sc.setup = [](VESSEL* v) { v->CreateDock({0, 0, 1}, {0, 0, 1}, {0, 1, 0}); };
    sc.preStep = [&](VESSEL* v, double, double, double) {
        if (std::string(v->GetName()) == "Doomed") {
            // The call returns true for an accepted request, while the removal itself waits for
            // the end of the frame: the next line still gets the live interface.
            EXPECT_TRUE(oapiDeleteVessel(v->GetHandle()));
            EXPECT_EQ(oapiGetVesselInterface(v->GetHandle()), v);  // not before the frame ends
        }
    };
    sc.postStep = [&](VESSEL* v, double, double, double) { calls.push_back(std::string("post ") + v->GetName()); };
    SetScript(sc);
    OBJHANDLE keep = w.CreateVessel(At("Keeper"));
    OBJHANDLE doomed = w.CreateVessel(At("Doomed", "Scripted", {7e6, 100, 0}));
    w.Dock(keep, 0, doomed, 0);
    // Drops what creation and docking recorded, so that the comparison below covers the one frame
    // alone.
    calls.clear();
    w.Frame();
    // The clean-up follows both post-steps: first the mate is told that its dock 0 is empty, then
    // the visual goes, and ovcExit comes last.
    EXPECT_EQ(calls, (std::vector<std::string>{"post Keeper", "post Doomed", "clbkDockEvent Keeper 0 none",
                                               "clbkVisualDestroyed Doomed", "ovcExit Doomed"}));
    EXPECT_EQ(oapiGetVesselInterface(doomed), nullptr);
    EXPECT_EQ(w.Interface(doomed), nullptr);
    EXPECT_EQ(oapiGetObjectByName("Doomed"), nullptr);
    EXPECT_EQ(oapiGetObjectType(doomed), OBJTP_INVALID);
    EXPECT_EQ(w.Vessels(), std::vector<OBJHANDLE>{keep});
    EXPECT_EQ(w.Interface(keep)->DockingStatus(0), 0u);
    // A second deletion through the stale handle is refused, not an error.
    EXPECT_FALSE(oapiDeleteVessel(doomed));
    VECTOR3 p;
    oapiGetGlobalPos(doomed, &p);  // a stale handle is safe to pass
    EXPECT_EQ(p.x, 0.0);
    w.RunFrames(3);
    // The list was not cleared after the deletion, so a late callback of the deleted vessel in
    // these three frames would stand after Keeper's last post-step.
    EXPECT_EQ(calls.back(), "post Keeper");
    // The name is free again.
    EXPECT_NO_THROW(w.CreateVessel(At("Doomed", "Scripted", {8e6, 0, 0})));
    SetScript({});
}

TEST(Lifecycle, ThrowingCallbackIsLoggedAndTheFrameGoesOn) {
    World w(EarthOnly());
    Register(w);
    int posts = 0;
    Script sc;
    // The two callbacks throw different kinds of object: a std::exception, whose text is logged,
    // and a plain int, which has no text and is logged as unknown.
    sc.preStep = [](VESSEL*, double, double, double) { throw std::runtime_error("boom"); };
    sc.postStep = [&](VESSEL*, double, double, double) {
        // Counted before the throw, so posts reaches 3 shows that the callback is called again in
        // later frames although it threw, and that the failing pre-step did not suppress it.
        ++posts;
        throw 42;
    };
    SetScript(sc);
    OBJHANDLE h = w.CreateVessel(At("T"));
    w.RunFrames(3);
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(w.FrameCount(), 3);
    EXPECT_TRUE(w.LogContains("Exception in Scripted clbkPreStep: boom"));
    EXPECT_TRUE(w.LogContains("Exception in Scripted clbkPostStep: unknown exception"));
    VECTOR3 v;
    w.Interface(h)->GetGlobalVel(v);
    // The vessel starts on +x moving along z, so its x velocity is 0 until gravity pulls it toward
    // the Earth.
    EXPECT_GT(std::fabs(v.x), 0.0);  // gravity kept acting: the physics ran
    SetScript({});
}

TEST(Lifecycle, KeysInputBoxAndGenericMessagesReachTheFocusedProbe) {
    World w(EarthOnly());
    OBJHANDLE h = w.CreateVessel(At("P", "Probe"));
    VESSEL* p = w.Interface(h);
    EXPECT_EQ(w.Focus(), h);
    // The result is the module's own: 1 when it used the key, 0 when it did not, as for Q below.
    // Here M opens the main group fully and K shuts it.
    EXPECT_EQ(w.PressKey(OAPI_KEY_M), 1);
    EXPECT_DOUBLE_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 1.0);
    EXPECT_EQ(w.PressKey(OAPI_KEY_K), 1);
    EXPECT_DOUBLE_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 0.0);
    EXPECT_EQ(w.PressKey(OAPI_KEY_Q), 0);
    EXPECT_FALSE(w.InputBoxOpen());
    // Answering with no box open is a mistake of the calling code, so it throws; a refused answer
    // to an open box returns false instead.
    EXPECT_THROW(w.AnswerInputBox("x"), HostError);
    EXPECT_EQ(w.PressKey(OAPI_KEY_C, false, true), 1);  // Alt-C
    ASSERT_TRUE(w.InputBoxOpen());
    EXPECT_EQ(w.PendingInputBox()->title, "Probe command");
    EXPECT_EQ(w.PendingInputBox()->visibleWidth, 40);
    EXPECT_EQ(w.PendingInputBox()->owner, h);
    // The percent signs also make this a check that typed text is not used as a printf format: %s
    // and %n would read arguments that do not exist.
    EXPECT_FALSE(w.AnswerInputBox("nonsense %s%n"));  // refused: the box stays open
    EXPECT_TRUE(w.InputBoxOpen());
    EXPECT_TRUE(w.AnswerInputBox("NOTE typed in"));
    EXPECT_FALSE(w.InputBoxOpen());
    EXPECT_TRUE(w.LogContains("PROBE_NOTE typed in"));
    // Message 1 takes the level in percent, 50 giving 0.5. An unknown message number such as 99
    // returns 0.
    EXPECT_EQ(w.SendGeneric(h, 1, 50, nullptr), 1);
    EXPECT_DOUBLE_EQ(p->GetThrusterGroupLevel(THGROUP_MAIN), 0.5);
    EXPECT_EQ(w.SendGeneric(h, 99, 0, nullptr), 0);
}

namespace {
struct KeyRecorder : VESSEL3 {
    KeyRecorder(OBJHANDLE h, int fm) : VESSEL3(h, fm) {}
    int clbkConsumeBufferedKey(DWORD key, bool down, char* kstate) override {
        // The modifiers are decoded during the call and stored as plain values, so nothing depends
        // on the key state buffer afterwards.
        seen.push_back({key, down, KEYMOD_CONTROL(kstate), KEYMOD_ALT(kstate), KEYDOWN(kstate, OAPI_KEY_LSHIFT)});
        // Different results for down and up let the test tell which one PressKey passes on: 7 is
        // the answer to the key going down.
        return down ? 7 : 0;
    }
    struct Seen {
        DWORD key;
        bool down, ctrl, alt, shift;
    };
    // Static because the world makes the vessel through the registered function and the test holds
    // no KeyRecorder of its own; it has to be cleared before use.
    static std::vector<Seen> seen;
};
std::vector<KeyRecorder::Seen> KeyRecorder::seen;
}  // namespace

TEST(Lifecycle, PressKeyGivesDownThenUpWithTheModifiersHeld) {
    World w(EarthOnly());
    // Creation and deletion are registered as a pair, so the object is freed by the same side that
    // allocated it.
    w.RegisterClass("Keys", {[](OBJHANDLE h, int fm) -> VESSEL* { return new KeyRecorder(h, fm); },
                             [](VESSEL* v) { delete v; }});
    w.CreateVessel(At("K", "Keys"));
    KeyRecorder::seen.clear();
    // The flags after the key are control, alt and shift, in that order; here control and shift
    // are held for both the down and the up call.
    EXPECT_EQ(w.PressKey(OAPI_KEY_Y, true, false, true), 7);
    ASSERT_EQ(KeyRecorder::seen.size(), 2u);
    EXPECT_TRUE(KeyRecorder::seen[0].down);
    EXPECT_FALSE(KeyRecorder::seen[1].down);
    for (auto& s : KeyRecorder::seen) {
        EXPECT_EQ(s.key, OAPI_KEY_Y);
        EXPECT_TRUE(s.ctrl);
        EXPECT_FALSE(s.alt);
        EXPECT_TRUE(s.shift);
    }
}

TEST(Lifecycle, HudRecordsTextsAndTheHostIndicators) {
    World w(EarthOnly());
    OBJHANDLE h = w.CreateVessel(At("P", "Probe"));
    std::vector<HudText> t = w.DrawHUD(h, 1280, 720);
    ASSERT_EQ(t.size(), 1u);
    // The altitude is the distance from the centre less the Earth's radius: 7000 - 6371 = 629 km.
    EXPECT_EQ(t[0].text, "PROBE P alt 629.0 km");
    EXPECT_EQ(t[0].x, 10);
    EXPECT_EQ(t[0].y, 152);
    EXPECT_EQ(t[0].colour, 0x00FFFFFFu);
    // The focus stays on the first vessel when a second one is created, so the two calls below act
    // on P.
    OBJHANDLE other = w.CreateVessel(At("Q", "Probe"));
    oapiSetDefNavDisplay(1);  // outside any vessel's callback: the focus vessel's
    oapiSetDefRCSDisplay(1);
    EXPECT_TRUE(w.NavDisplayEnabled(h) && w.RcsDisplayEnabled(h));
    t = w.DrawHUD(h, 1280, 720);
    ASSERT_EQ(t.size(), 3u);
    // rfind with start 0 is a prefix test. The host's lines come before the module's own text,
    // which is now the third entry.
    EXPECT_EQ(t[0].text.rfind("NAV ", 0), 0u);
    EXPECT_EQ(t[0].y, 720 - 40);
    EXPECT_EQ(t[1].text.rfind("RCS ", 0), 0u);
    EXPECT_EQ(t[1].y, 720 - 20);
    // The flags are each vessel's own: the other vessel's HUD has no host lines.
    EXPECT_FALSE(w.NavDisplayEnabled(other) || w.RcsDisplayEnabled(other));
    EXPECT_EQ(w.DrawHUD(other, 1280, 720).size(), 1u);
}

// A module that turns the host's lines on from its own callback turns them
// on for itself only.
TEST(Lifecycle, HostHudLinesBelongToTheVesselThatAskedForThem) {
    World w(EarthOnly());
    Register(w);
    Script sc;
    sc.postCreation = [](VESSEL* v) {
        // The focus is on Plain when this runs, so a host that went by focus instead of by the
        // running callback would set the flag on the wrong vessel.
        if (std::string(v->GetName()) == "Wants") oapiSetDefNavDisplay(1);
    };
    SetScript(sc);
    OBJHANDLE first = w.CreateVessel(At("Plain"));
    OBJHANDLE wants = w.CreateVessel(At("Wants", "Scripted", {7e6, 50, 0}));
    EXPECT_EQ(w.Focus(), first);
    EXPECT_TRUE(w.NavDisplayEnabled(wants));
    EXPECT_FALSE(w.NavDisplayEnabled(first));
    EXPECT_FALSE(w.RcsDisplayEnabled(wants));
    SetScript({});
}

namespace {
struct Painter : VESSEL3 {
    Painter(OBJHANDLE h, int fm) : VESSEL3(h, fm) {}
    bool clbkDrawHUD(int, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) override {
        // SetTextColor returns the colour it replaces. Colours are laid out as 0x00BBGGRR, so
        // 0x0000FF is red.
        previous = skp->SetTextColor(0x0000FF);
        // The length of 3 cuts the string to "red"; Text has to go by the count and not by the
        // terminating zero.
        skp->Text(hps->W / 2, hps->H / 2, "red and more", 3);
        restored = skp->SetTextColor(previous);
        skp->Text(0, 0, "white", 5);
        return true;
    }
    // Static so that the test can read them without reaching the vessel object the world created.
    static DWORD previous, restored;
};
DWORD Painter::previous, Painter::restored;
}  // namespace

TEST(Lifecycle, SketchpadKeepsColourPositionAndExactLength) {
    World w(EarthOnly());
    w.RegisterClass("Painter", {[](OBJHANDLE h, int fm) -> VESSEL* { return new Painter(h, fm); },
                                [](VESSEL* v) { delete v; }});
    OBJHANDLE h = w.CreateVessel(At("Art", "Painter"));
    std::vector<HudText> t = w.DrawHUD(h, 800, 600);
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(Painter::previous, 0x00FFFFFFu);
    EXPECT_EQ(Painter::restored, 0x0000FFu);
    EXPECT_EQ(t[0].text, "red");
    EXPECT_EQ(t[0].colour, 0x0000FFu);
    EXPECT_EQ(t[0].x, 400);
    EXPECT_EQ(t[0].y, 300);
    EXPECT_EQ(t[1].colour, 0x00FFFFFFu);
}

TEST(Visuals, MeshGroupsMaterialsBeaconsAndAnimations) {
    World w(EarthOnly());
    // The list gives each group's material index and the last number is the count of materials:
    // groups 0 and 1 use material 0, group 2 uses material 1. Group 3 and material 2 are therefore
    // just out of range.
    w.RegisterMesh("Small", MeshSpec{{0, 0, 1}, 2});
    Register(w);
    // Static because the host keeps the address and reads the record later; it must outlive the
    // setup call that hands it over.
    static BEACONLIGHTSPEC beacon{};
    static VISHANDLE seenVis = nullptr;
    Script sc;
    sc.setup = [](VESSEL* v) {
        v->AddMesh("Pelmarin");
        v->AddMesh("Small");
        beacon.active = true;
        v->AddBeacon(&beacon);
        UINT anim = v->CreateAnimation(0.25);
        // The group list and the rotation are static for the same reason as the beacon: a
        // component refers to them after setup has returned.
        static const UINT groups[] = {13, 17};
        static MGROUP_ROTATE rot(0, groups, 2, {0, 0, 0}, {1, 0, 0}, 1.0f);
        EXPECT_NE(v->AddAnimationComponent(anim, 0, 1, &rot), nullptr);
        // Only the animation just created exists, so a component for any other index is refused
        // with null.
        EXPECT_EQ(v->AddAnimationComponent(anim + 5, 0, 1, &rot), nullptr);
    };
    SetScript(sc);
    OBJHANDLE h = w.CreateVessel(At("V"));
    VESSEL* v = w.Interface(h);
    VISHANDLE vis = w.Visual(h);
    ASSERT_NE(vis, nullptr);
    (void)seenVis;
    MESHHANDLE big = v->GetMesh(vis, 0);
    MESHHANDLE small = v->GetMesh(vis, 1);
    ASSERT_TRUE(big && small);
    EXPECT_EQ(v->GetMesh(vis, 2), nullptr);
    EXPECT_EQ(v->GetMesh(nullptr, 0), nullptr);
    EXPECT_GE(oapiMeshGroupCount(big), 32u);
    MESHGROUP* g7 = oapiMeshGroup(big, 7);
    ASSERT_NE(g7, nullptr);
    EXPECT_EQ(g7->MtrlIdx, 7u);
    MATERIAL* m = oapiMeshMaterial(big, g7->MtrlIdx);
    ASSERT_NE(m, nullptr);
    m->emissive = {0.3f, 0.4f, 0.5f, 1.0f};
    // The mesh is fetched afresh, so this shows that the change made through m went into the
    // visual's own material and not into a copy.
    EXPECT_FLOAT_EQ(oapiMeshMaterial(v->GetMesh(vis, 0), 7)->emissive.g, 0.4f);
    EXPECT_EQ(oapiMeshGroupCount(small), 3u);
    EXPECT_EQ(oapiMeshGroup(small, 2)->MtrlIdx, 1u);
    EXPECT_EQ(oapiMeshGroup(small, 3), nullptr);
    EXPECT_EQ(oapiMeshMaterial(small, 2), nullptr);
    EXPECT_EQ(w.MeshNames(h), (std::vector<std::string>{"Pelmarin", "Small"}));
    // Beacons are seen through the module's own record.
    ASSERT_EQ(w.Beacons(h).size(), 1u);
    // Changed in the module's record with no call to the host, yet the host's list must show it at
    // once.
    beacon.active = false;
    EXPECT_FALSE(w.Beacons(h)[0]->active);
    EXPECT_TRUE(v->DelBeacon(&beacon));
    EXPECT_TRUE(w.Beacons(h).empty());
    // Animations keep their states.
    EXPECT_EQ(w.AnimationCount(h), 1u);
    // The state given at creation, 0.25, is where the animation starts; SetAnimation then moves
    // it, and refuses an index that was not created.
    EXPECT_DOUBLE_EQ(v->GetAnimation(0), 0.25);
    EXPECT_TRUE(v->SetAnimation(0, 0.75));
    EXPECT_DOUBLE_EQ(w.AnimationState(h, 0), 0.75);
    EXPECT_FALSE(v->SetAnimation(3, 0.5));
    SetScript({});
}

TEST(Time, FrameStepIsTheBaseStepTimesTheAcceleration) {
    World w(EarthOnly(0.1));
    Register(w);
    std::vector<double> steps;
    Script sc;
    sc.preStep = [&](VESSEL*, double, double dt, double) {
        steps.push_back(dt);
        // Set in the pre-step of the second frame, whose length is already fixed: the steps are
        // 0.1, 0.1 and then 0.1 * 10 = 1.0, together 1.2 s.
        if (steps.size() == 2) oapiSetTimeAcceleration(10);  // from the next frame on
    };
    SetScript(sc);
    w.CreateVessel(At("T"));
    w.RunFrames(3);
    ASSERT_EQ(steps.size(), 3u);
    EXPECT_DOUBLE_EQ(steps[0], 0.1);
    EXPECT_DOUBLE_EQ(steps[1], 0.1);
    EXPECT_DOUBLE_EQ(steps[2], 1.0);
    EXPECT_DOUBLE_EQ(oapiGetTimeAcceleration(), 10.0);
    EXPECT_DOUBLE_EQ(oapiGetSimStep(), 1.0);
    EXPECT_NEAR(w.SimTime(), 1.2, 1e-12);
    EXPECT_NEAR(oapiGetSimMJD(), 51982.0 + 1.2 / 86400.0, 1e-12);
    oapiSetTimeAcceleration(-3);  // refused
    EXPECT_DOUBLE_EQ(w.TimeAcceleration(), 10.0);
    EXPECT_THROW(w.SetStep(0), HostError);
    SetScript({});
}

// A frame shortened to land on a given time: the modules get the shorter
// step but still read the time acceleration that was set; a frame is never
// longer than the set one.
TEST(Time, ShortenedFrameKeepsTheTimeAccelerationModulesRead) {
    WorldConfig cfg = EarthOnly(0.1);
    cfg.timeAcceleration = 50;
    World w(cfg);
    Register(w);
    double seenDt = 0, seenAccel = 0;
    Script sc;
    sc.preStep = [&](VESSEL*, double, double dt, double) {
        seenDt = dt;
        seenAccel = oapiGetTimeAcceleration();
    };
    SetScript(sc);
    w.CreateVessel(At("T"));
    // The full frame would be 0.1 * 50 = 5 s; the argument is an upper limit and shortens it to
    // 0.7.
    w.Frame(0.7);
    EXPECT_DOUBLE_EQ(seenDt, 0.7);
    EXPECT_DOUBLE_EQ(seenAccel, 50.0);
    EXPECT_DOUBLE_EQ(oapiGetSimStep(), 0.7);
    EXPECT_DOUBLE_EQ(w.TimeAcceleration(), 50.0);
    // A limit beyond the full frame changes nothing: the step is 5.0 again, and the time becomes
    // 0.7 + 5.0 = 5.7.
    w.Frame(1e6);
    EXPECT_DOUBLE_EQ(seenDt, 5.0);
    EXPECT_NEAR(w.SimTime(), 5.7, 1e-12);
    // Not-a-number compares false with everything and could slip through a plain minimum, so it is
    // refused outright.
    EXPECT_THROW(w.Frame(std::nan("")), HostError);
    SetScript({});
}

TEST(Log, LinesGoToMemoryFileAndListener) {
    std::string path = std::string(::testing::TempDir()) + "host_log_test.log";
    std::vector<std::string> heard;
    {
        // The world lives in an inner scope so that it is gone before the file is removed, while
        // heard, which its listener refers to, outlives it.
        WorldConfig cfg = EarthOnly();
        cfg.logPath = path;
        World w(cfg);
        w.SetLogListener([&](const std::string& l) { heard.push_back(l); });
        // Log text is taken literally: the %s has to come out unchanged in memory, in the file and
        // at the listener.
        oapiWriteLog("first %s line");
        w.WriteLog("second");
        // A null line is ignored; it adds no entry, not even an empty one.
        oapiWriteLog(nullptr);
        EXPECT_EQ(w.Log(), (std::vector<std::string>{"first %s line", "second"}));
        // Opened while the world is still alive, so the lines must already have reached the file
        // without waiting for it to be closed.
        std::ifstream in(path);
        std::string a, b;
        std::getline(in, a);
        std::getline(in, b);
        EXPECT_EQ(a, "first %s line");  // flushed line by line
        EXPECT_EQ(b, "second");
    }
    EXPECT_EQ(heard, (std::vector<std::string>{"first %s line", "second"}));
    std::remove(path.c_str());
}

// Two worlds alive at once: callbacks of the older one still see their own
// world through the free functions.
TEST(Lifecycle, FreeFunctionsActOnTheWorldThatIsRunning) {
    World w1(EarthOnly());
    Register(w1);
    std::vector<bool> sawSelf;
    Script sc;
    sc.preStep = [&](VESSEL* v, double simt, double, double) {
        // Both halves fail in the wrong world: w2 has no vessel called Old, and its clock is ahead
        // of w1's.
        sawSelf.push_back(oapiGetObjectByName(v->GetName()) == v->GetHandle() && oapiGetSimTime() == simt);
    };
    SetScript(sc);
    w1.CreateVessel(At("Old"));
    World w2(EarthOnly());
    // Running the newer world first moves its clock away from w1's, which still starts at 0; with
    // equal clocks the time comparison would prove nothing.
    w2.RunFrames(5);
    w1.RunFrames(3);
    EXPECT_EQ(sawSelf, (std::vector<bool>{true, true, true}));
    // The newest world is the current one, and w1's frames take its place only while they run.
    EXPECT_EQ(World::Current(), &w2);
    EXPECT_EQ(oapiGetObjectByName("Old"), nullptr);  // outside w1's frames, w2 is current
    SetScript({});
}
