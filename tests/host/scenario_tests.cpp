// Scenarios: reading, writing, the round trip, and the errors a bad file gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <fstream>

#include "fixtures.h"

using namespace host;
using namespace hosttest;

namespace {

// Each line is here for a case the tests rely on: a comment after a value, a line for the module
// (PROBE_NOTE), a line no reader knows (SOMETHING_ELSE), and a joint told from both ends. Probe-2
// has no STATUS, POS or VEL on purpose, so its place can only come from the docking. Changing a
// number here means changing the values expected in the load test.
const char* kTwoDocked = R"(# two probes joined nose to tail
BEGIN_ENVIRONMENT
  SYSTEM Sol
  DATE 51982.5
END_ENVIRONMENT
BEGIN_SHIPS
Probe-1:Probe
  STATUS Orbiting Earth        # comment after a value
  POS 6771000 0 0
  VEL 0 10 7672.598
  ATT 0.1 0.2 0.3
  ANGVEL 0.001 0 -0.002
  FUEL 0:300
  DOCK 0:Probe-2:1
  PROBE_NOTE hello world
  SOMETHING_ELSE 42
END
Probe-2:Probe
  FUEL 0:120.5
  DOCK 1:Probe-1:0
END
END_SHIPS
)";


}  // namespace

// The state is read back through the vessel interface and compared number by number with the text,
// so an error in units, sign or axis order shows up here and not only as a failed round trip.
TEST(Scenario, LoadsStandardLinesAndHandsTheRestToTheModule) {
    World w(Solar());
    w.LoadScenarioText(kTwoDocked, "two.scn");
    EXPECT_DOUBLE_EQ(w.MJD(), 51982.5);
    OBJHANDLE a = w.VesselByName("Probe-1"), b = w.VesselByName("Probe-2");
    ASSERT_TRUE(a && b);
    VESSEL* A = w.Interface(a);
    VESSEL* B = w.Interface(b);
    VESSELSTATUS st;
    A->GetStatus(st);
    // POS and VEL count from the body that STATUS names, so the vectors below mean something only
    // if this reference is right.
    EXPECT_EQ(st.rbody, oapiGetGbodyByName("Earth"));
    EXPECT_NEAR(Norm(st.rpos - VECTOR3{6771000, 0, 0}), 0, 1e-6);
    EXPECT_NEAR(Norm(st.rvel - VECTOR3{0, 10, 7672.598}), 0, 1e-9);
    EXPECT_NEAR(Norm(st.arot - VECTOR3{0.1, 0.2, 0.3}), 0, 1e-12);
    EXPECT_NEAR(Norm(st.vrot - VECTOR3{0.001, 0, -0.002}), 0, 1e-15);
    // FUEL gives the mass in the tank and not a filled fraction: 0:300 must read back as 300.
    EXPECT_DOUBLE_EQ(A->GetPropellantMass(A->GetPropellantHandleByIndex(0)), 300.0);
    EXPECT_DOUBLE_EQ(B->GetPropellantMass(B->GetPropellantHandleByIndex(0)), 120.5);
    // The second vessel had no POS: the docking put it port to port.
    VECTOR3 pa, pb;
    // Port 0 sits 2 m ahead of the centre and port 1 2 m behind it, matching DOCK 0:Probe-2:1.
    // Coinciding points prove only the placement; the link itself is checked separately through
    // the dock status.
    A->Local2Global({0, 0, 2}, pa);
    B->Local2Global({0, 0, -2}, pb);
    EXPECT_NEAR(Norm(pa - pb), 0, 1e-6);
    EXPECT_EQ(A->GetDockStatus(A->GetDockHandle(0)), b);
    // The log shows where the lines went: the note arrives as written, while the line nobody
    // claims is reported with the name of its vessel instead of stopping the load.
    EXPECT_TRUE(w.LogContains("PROBE_NOTE hello world"));
    EXPECT_TRUE(w.LogContains("Unknown scenario line in Probe-1: SOMETHING_ELSE 42"));
    // No line of the scenario chooses a focus; the first vessel listed is expected to have it.
    EXPECT_EQ(w.Focus(), a);
}

// Save, load the text into a fresh world: every vessel comes back with the
// state it had (to rounding), its module lines, and flies on the same way.
TEST(Scenario, SavedWorldLoadsBackToTheSameState) {
    World w1(Solar());
    w1.LoadScenarioText(kTwoDocked, "two.scn");
    // Fifty frames of yaw thrust move the state away from the round numbers of the text, so the
    // save has to carry computed digits. The level goes back to zero before saving, so both worlds
    // coast afterwards and the comparison does not depend on a thruster level surviving the save.
    w1.Interface(w1.VesselByName("Probe-1"))->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 1.0);
    w1.RunFrames(50);
    w1.Interface(w1.VesselByName("Probe-1"))->SetThrusterGroupLevel(THGROUP_ATT_YAWLEFT, 0.0);
    std::string text = w1.SaveScenarioText();
    EXPECT_NE(text.find("  PROBE_NOTE hello world"), std::string::npos);
    EXPECT_NE(text.find("  SOMETHING_ELSE 42"), std::string::npos);
    // The one joint is written under both vessels, each from its own side, so a load has to accept
    // the second mention of a joint it already knows.
    EXPECT_NE(text.find("  DOCK 0:Probe-2:1"), std::string::npos);
    EXPECT_NE(text.find("  DOCK 1:Probe-1:0"), std::string::npos);

    World w2(Solar());
    w2.LoadScenarioText(text, "saved.scn");
    EXPECT_DOUBLE_EQ(w1.MJD(), w2.MJD());
    EXPECT_TRUE(w2.LogContains("PROBE_NOTE hello world"));
    // Both worlds are captured by reference, so each call compares them as they are at that
    // moment. posTol serves for metres and for metres per second. A failed ASSERT leaves only this
    // lambda, and the test goes on after the call.
    auto check = [&](double posTol, double rotTol, double wTol) {
        for (const char* name : {"Probe-1", "Probe-2"}) {
            SCOPED_TRACE(name);
            VESSEL* a = w1.Interface(w1.VesselByName(name));
            VESSEL* b = w2.Interface(w2.VesselByName(name));
            ASSERT_TRUE(a && b);
            VESSELSTATUS sa, sb;
            a->GetStatus(sa);
            b->GetStatus(sb);
            EXPECT_LT(Norm(sa.rpos - sb.rpos), posTol);
            EXPECT_LT(Norm(sa.rvel - sb.rvel), posTol);
            MATRIX3 ra, rb;
            a->GetRotationMatrix(ra);
            b->GetRotationMatrix(rb);
            // Attitudes are compared as matrices because equal attitudes can have angles a full
            // turn apart. The walk from m11 needs MATRIX3 to be nine doubles in a row.
            const double* x = &ra.m11;
            const double* y = &rb.m11;
            for (int k = 0; k < 9; ++k) EXPECT_NEAR(x[k], y[k], rotTol);
            EXPECT_LT(Norm(sa.vrot - sb.vrot), wTol);
            EXPECT_DOUBLE_EQ(a->GetMass(), b->GetMass());
            // Probe-1 uses dock 0 and Probe-2 dock 1, so the sum is 1 + 0 for one and 0 + 1 for
            // the other. A lost joint would give 0.
            EXPECT_EQ(a->DockingStatus(0) + a->DockingStatus(1), 1u);
            EXPECT_EQ(b->DockingStatus(0) + b->DockingStatus(1), 1u);
        }
    };
    // No frame has run since the load, so this difference comes from writing and reading the
    // numbers alone.
    check(1e-6, 1e-12, 1e-15);
    w1.RunFrames(200);
    w2.RunFrames(200);
    check(1e-5, 1e-9, 1e-12);  // rounding of the saved digits grows a little in flight
    // Saving the reloaded world gives the same lines (numbers to rounding).
    std::string again = w2.SaveScenarioText();
    // Counting line ends catches a line that was dropped or written twice without comparing digits
    // that may differ in the last place.
    EXPECT_EQ(std::count(again.begin(), again.end(), '\n'), std::count(text.begin(), text.end(), '\n'));
}

TEST(Scenario, SaveWritesAFileThatLoads) {
    // The first world lives in its own block and is gone before the file is read, so the second
    // world can get the vessels only from the file.
    std::string path = std::string(::testing::TempDir()) + "host_scenario_test.scn";
    {
        World w(Solar());
        w.LoadScenarioText(kTwoDocked, "two.scn");
        w.SaveScenario(path);
    }
    World w(Solar());
    w.LoadScenario(path);
    EXPECT_EQ(w.Vessels().size(), 2u);
    std::remove(path.c_str());
    // The path that loaded a moment ago no longer exists, and this must be an error, not an empty
    // world.
    EXPECT_THROW(w.LoadScenario(path), HostError);
}

// The rows cover too few values, too many, text in place of a number, a nan (which strtod would
// accept), a negative mass and incomplete references. The lower-case attach row also shows that
// the keyword is recognised in either case, since the message names it as ATTACH.
TEST(Scenario, MalformedStandardLineNamesFileLineAndWhatWasExpected) {
    struct Case {
        const char* line;
        const char* expect;
    } cases[] = {
        {"POS 1 2", "POS expects three numbers"},
        {"VEL 1 2 3 4", "VEL expects three numbers"},
        {"ATT 1 x 3", "ATT expects three numbers"},
        {"ANGVEL nan 0 0", "ANGVEL expects three numbers"},
        {"STATUS Orbiting Nowhere", "STATUS expects the name of a known body"},
        {"STATUS Flying Earth", "STATUS expects Orbiting or Landed"},
        {"FUEL 0:abc", "FUEL expects tank:mass pairs"},
        {"FUEL 0:-5", "FUEL expects tank:mass pairs"},
        {"DOCK 0:Other", "DOCK expects myDock:vessel:theirDock"},
        {"attach x:P:1", "ATTACH expects myPoint:parent:parentPoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The line under test is always the fourth: BEGIN_SHIPS is 1, the header 2, the valid POS
        // 3. That is where the 4 expected in the message comes from, so adding a line before it
        // means changing that number too.
        std::string text = std::string("BEGIN_SHIPS\nP:Probe\n  POS 6771000 0 0\n  ") + c.line + "\nEND\nEND_SHIPS\n";
        World w(Solar());
        try {
            w.LoadScenarioText(text, "bad.scn");
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            std::string m = e.what();
            EXPECT_NE(m.find("bad.scn:4:"), std::string::npos) << m;
            EXPECT_NE(m.find(c.expect), std::string::npos) << m;
        }
        EXPECT_TRUE(w.Vessels().empty());  // nothing half-made is left behind
    }
}

TEST(Scenario, StructuralErrorsAreReportedWithTheirLine) {
    struct Case {
        const char* text;
        const char* expect;
    } cases[] = {
        {"BEGIN_SHIPS\nP:Probe\n  POS 1e7 0 0\nEND_SHIPS\n", "bad.scn:4: vessel P has no END line"},
        {"BEGIN_SHIPS\nP:Probe\n  POS 1e7 0 0\nEND\n", "missing END_SHIPS"},
        {"BEGIN_ENVIRONMENT\n  SYSTEM Vega\nEND_ENVIRONMENT\n", "bad.scn:2: unknown system"},
        {"BEGIN_ENVIRONMENT\n  DATE soon\nEND_ENVIRONMENT\n", "bad.scn:2: DATE expects"},
        {"HELLO\n", "bad.scn:1: expected BEGIN_ENVIRONMENT"},
        {"BEGIN_SHIPS\nnoclass\nEND_SHIPS\n", "bad.scn:2: expected a vessel header"},
        {"BEGIN_SHIPS\nP:Probe\n  VEL 0 0 0\nEND\nEND_SHIPS\n", "bad.scn:2: vessel P has no POS line"},
        {"BEGIN_SHIPS\nP:Probe\n  POS 1e7 0 0\nEND\nP:Probe\n  POS 2e7 0 0\nEND\nEND_SHIPS\n", "used twice"},
        {"BEGIN_SHIPS\nP:Probe\n  POS 1e7 0 0\n  DOCK 0:Q:0\nEND\nEND_SHIPS\n", "bad.scn:4: DOCK names an unknown vessel Q"},
        {"BEGIN_SHIPS\nP:Probe\n  POS 1e7 0 0\n  FUEL 3:10\nEND\nEND_SHIPS\n", "names tank 3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        World w(Solar());
        try {
            w.LoadScenarioText(c.text, "bad.scn");
            ADD_FAILURE() << "no error";
        } catch (const HostError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expect), std::string::npos) << e.what();
        }
        // This holds even where a valid vessel came first, as in the row with P twice: the load
        // makes all the vessels or none.
        EXPECT_TRUE(w.Vessels().empty());
    }
}

TEST(Scenario, MissingModuleNamesTheClassAndTheFolder) {
    World w(Solar());
    try {
        w.LoadScenarioText("BEGIN_SHIPS\nX:NoSuchClass\n  POS 1e7 0 0\nEND\nEND_SHIPS\n", "m.scn");
        ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("NoSuchClass"), std::string::npos) << m;
        EXPECT_NE(m.find(TEST_MODULES_DIR), std::string::npos) << m;
    }
    // The same world now goes through CreateVessel directly, with a class whose error must also
    // name the function ovcExit, so that it can be told from a module that was not found.
    VesselSpawn s;
    s.name = "Y";
    s.className = "ProbeNoExit";
    try {
        w.CreateVessel(s);
        ADD_FAILURE() << "no error";
    } catch (const HostError& e) {
        std::string m = e.what();
        EXPECT_NE(m.find("ProbeNoExit"), std::string::npos) << m;
        EXPECT_NE(m.find("ovcExit"), std::string::npos) << m;
        EXPECT_NE(m.find(TEST_MODULES_DIR), std::string::npos) << m;
    }
    s.className = "../etc/passwd";  // never a path
    EXPECT_THROW(w.CreateVessel(s), HostError);
    // Three failed attempts, one load and two direct creations, must leave no vessel in this
    // world.
    EXPECT_TRUE(w.Vessels().empty());
}

TEST(Scenario, LandedStatusPutsTheVesselOnTheSurface) {
    World w(Solar());
    // As metres from the centre, POS 0 1 0 would lie deep inside the Earth. The altitude of 1 m
    // expected below shows that for a landed vessel its length is not taken as a distance.
    w.LoadScenarioText("BEGIN_SHIPS\nL:Probe\n  STATUS Landed Earth\n  POS 0 1 0\nEND\nEND_SHIPS\n", "l.scn");
    VESSEL* v = w.Interface(w.VesselByName("L"));
    EXPECT_TRUE(v->GroundContact());
    EXPECT_NEAR(v->GetAltitude(), 1.0, 1e-6);  // the probe's touchdown points are 1 m below it
    w.RunFrames(10);
    EXPECT_TRUE(v->GroundContact());
    std::string saved = w.SaveScenarioText();
    EXPECT_NE(saved.find("  STATUS Landed Earth"), std::string::npos);
}

TEST(Scenario, AttachmentLinesJoinChildToParentAndAreWrittenBack) {
    World w(Solar());
    Register(w);
    Script sc;
    // The setup runs for both vessels, so each has both points. Points are numbered separately for
    // each direction: BASE is created second, yet it is index 0 among those towards a parent,
    // which is why the line reads 0:Parent:0.
    sc.setup = [](VESSEL* v) {
        v->SetEmptyMass(400);
        v->CreateAttachment(false, {0, -1, 0}, {0, -1, 0}, {0, 0, 1}, "BAY");
        v->CreateAttachment(true, {0, 0.5, 0}, {0, -1, 0}, {0, 0, 1}, "BASE");
    };
    SetScript(sc);
    w.LoadScenarioText(R"(BEGIN_SHIPS
Parent:Scripted
  POS 7000000 0 0
  VEL 0 0 7500
END
Child:Scripted
  ATTACH 0:Parent:0
END
END_SHIPS
)",
                       "att.scn");
    VESSEL* p = w.Interface(w.VesselByName("Parent"));
    VESSEL* c = w.Interface(w.VesselByName("Child"));
    EXPECT_EQ(c->GetAttachmentStatus(c->GetAttachmentHandle(true, 0)), p->GetHandle());
    // The child has no POS, so its bay and base points can meet only if the attachment placed it.
    VECTOR3 a, b;
    p->Local2Global({0, -1, 0}, a);
    c->Local2Global({0, 0.5, 0}, b);
    EXPECT_LT(Norm(a - b), 1e-6);
    std::string text = w.SaveScenarioText();
    EXPECT_NE(text.find("  ATTACH 0:Parent:0"), std::string::npos);
    World w2(Solar());
    // The new world needs its own Register, but the script set above still applies and gives the
    // reloaded vessels the same attachment points.
    Register(w2);
    w2.LoadScenarioText(text, "att2.scn");
    VESSEL* c2 = w2.Interface(w2.VesselByName("Child"));
    EXPECT_EQ(c2->GetAttachmentStatus(c2->GetAttachmentHandle(true, 0)), w2.VesselByName("Parent"));
    EXPECT_EQ(w2.Superstructure(w2.VesselByName("Child")).size(), 2u);
    SetScript({});
}

// A scenario line reaches the module in a zeroed buffer of at least 1024
// bytes, as an input box answer does, so a fixed-offset read or a short
// in-place edit past a short line stays inside it.
TEST(Scenario, LinesReachTheModuleInPaddedBuffers) {
    World w(EarthOnly());
    Register(w);
    std::vector<std::string> seen;
    Script sc;
    // The callback takes the lines one by one until the reader returns false, and copies each into
    // seen before touching the buffer.
    sc.loadState = [&](VESSEL*, FILEHANDLE scn, void*) {
        char* line = nullptr;
        while (oapiReadScenario_nextline(scn, line)) {
            seen.push_back(line);
            bool zeroed = true;
            // For MODE 1 this checks bytes 6 to 1023. For the line of 2000 characters the loop
            // does not run and zeroed stays true, so that line tests only that nothing is cut at
            // 1024.
            for (size_t i = std::strlen(line); i < 1024; ++i) zeroed = zeroed && line[i] == '\0';
            EXPECT_TRUE(zeroed) << line;
            // In the long line this overwrites one of its own characters, which does not matter
            // because the copy was taken first.
            line[1022] = 'x';  // a module's own scratch use, inside the buffer
        }
    };
    SetScript(sc);
    VesselSpawn s;
    s.name = "S";
    s.className = "Scripted";
    s.rpos = {7e6, 0, 0};
    s.scenarioLines = {"MODE 1", std::string(2000, 'k')};
    w.CreateVessel(s);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], "MODE 1");
    EXPECT_EQ(seen[1].size(), 2000u);
    // The script refers to seen, which ends with this test, so it must be replaced before
    // returning.
    SetScript({});
}
