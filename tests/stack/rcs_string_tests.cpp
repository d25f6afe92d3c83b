// RCS strings as text: the parser's refusals and what it accepts, the round
// trip through the formatter, the log texts of the vessel's parser, and
// strings surviving a save and a load of the scenario.
#include <sstream>
#include <string>
#include <vector>

#include "rcs_fixture.h"
#include "stack/rcs_format.h"
#include "stack/rcs_parse.h"

namespace {

using stack::ParseRcsText;
using stack::RcsEntry;
using stack::RcsParseStack;
using stack::RcsStringTable;

// The core (22 thrusters) and one tank (18), as the vessel hands them over.
RcsParseStack TwoVessels() {
    RcsParseStack s;
    s.vessels = {{"Pelmarin-1", 22}, {"Tank-1", 18}};
    for (const auto& v : s.vessels) {
        for (int i = 0; i < v.thrusterCount; ++i) s.thrusters.push_back({v.name, i});
    }
    return s;
}

RcsStringTable Solved() { return {{10, {RcsEntry{"Pelmarin-1", 9, 9, 0.103}}}}; }

bool SameTable(const RcsStringTable& a, const RcsStringTable& b) {
    if (a.size() != b.size()) return false;
    for (const auto& [role, entries] : a) {
        auto it = b.find(role);
        if (it == b.end() || it->second.size() != entries.size()) return false;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            const RcsEntry &x = entries[i], &y = it->second[i];
            if (x.vesselName != y.vesselName || x.thrusterIndex != y.thrusterIndex || x.stackIndex != y.stackIndex ||
                x.level != y.level)
                return false;
        }
    }
    return true;
}

struct Refusal {
    const char* text;
    int refusal;
};

TEST(RcsParse, RefusalsLeaveTheTableAsItWas) {
    const RcsParseStack s = TwoVessels();
    const Refusal cases[] = {
        {"XX:Pelmarin-1:4:0.5", 2},
        {"P", 2},
        {"P+:Nobody:4:0.5", 3},
        {"P+:Pelmarin-1:4:0.5:Nobody:1:0.5", 3},  // earlier entries valid: still nothing changes
        {"P+:pelmarin-1:4:0.5", 3},               // names compare exactly
        {"P+:Pelmarin-1:22:0.5", 4},              // the core has 22 thrusters
        {"P+:Tank-1:18:0.5", 4},
        {"P+:Pelmarin-1:-1:0.5", 4},
        {"P+:Pelmarin-1:99999999999999999999:0.5", 4},
        {"P+:Pelmarin-1:4:1.001", 5},
        {"P+:Pelmarin-1:4:-0.001", 5},
        {"P+:Pelmarin-1:4:nan", 5},
        {"P+:Pelmarin-1:4:inf", 5},
    };
    for (const Refusal& c : cases) {
        RcsStringTable table = Solved();
        const stack::RcsParseResult r = ParseRcsText(c.text, s, table);
        EXPECT_EQ(r.refusal, c.refusal) << c.text;
        EXPECT_TRUE(SameTable(table, Solved())) << c.text;
    }
    RcsStringTable empty;
    EXPECT_EQ(ParseRcsText("P+:Pelmarin-1:4:0.5", s, empty).refusal, 1) << "nothing to edit before a recomputation";
    EXPECT_TRUE(empty.empty());
    RcsStringTable table = Solved();
    EXPECT_EQ(ParseRcsText(nullptr, s, table).refusal, 1);
    EXPECT_EQ(ParseRcsText("zz", s, table).field, "zz");
}

TEST(RcsParse, AcceptedForms) {
    const RcsParseStack s = TwoVessels();
    RcsStringTable table = Solved();
    // Case of the role ignored, doubled separators read as one, one and three
    // decimals alike, a trailing incomplete entry dropped.
    ASSERT_EQ(ParseRcsText("y-::Pelmarin-1::15:0.5:Tank-1:3:0.250:Tank-1:4", s, table).refusal, 0);
    const std::vector<RcsEntry>& y = table.at(12);
    ASSERT_EQ(y.size(), 2u);
    EXPECT_EQ(y[0].vesselName, "Pelmarin-1");
    EXPECT_EQ(y[0].thrusterIndex, 15);
    EXPECT_EQ(y[0].stackIndex, 15);
    EXPECT_EQ(y[0].level, 0.5);
    EXPECT_EQ(y[1].stackIndex, 22 + 3);
    EXPECT_EQ(y[1].level, 0.25);
    EXPECT_EQ(table.at(10).size(), 1u) << "other roles untouched";

    // The role name alone stores an empty string; no field at all changes nothing.
    ASSERT_EQ(ParseRcsText("P+", s, table).refusal, 0);
    EXPECT_TRUE(table.at(10).empty());
    const RcsStringTable before = table;
    EXPECT_EQ(ParseRcsText(":::", s, table).refusal, 0);
    EXPECT_EQ(ParseRcsText("", s, table).refusal, 0);
    EXPECT_TRUE(SameTable(table, before));

    // A vessel of the stack without a thruster record of that index gets -1;
    // of two vessels with one name the later one's thruster count counts.
    RcsParseStack twins = s;
    twins.vessels.push_back({"Pelmarin-1", 40});
    ASSERT_EQ(ParseRcsText("FW:Pelmarin-1:30:1", twins, table).refusal, 0);
    EXPECT_EQ(table.at(4)[0].stackIndex, -1);
}

TEST(RcsParse, FormatParseFormatRoundTrip) {
    const RcsParseStack s = TwoVessels();
    const std::vector<RcsEntry> entries = {{"Pelmarin-1", 9, 9, 0.102669}, {"Tank-1", 17, 39, 1.0},
                                           {"Pelmarin-1", 11, 11, 0.0004}};
    for (int role = 4; role <= 15; ++role) {
        std::string text;
        ASSERT_TRUE(stack::FormatRcsString(role, entries, text));
        RcsStringTable table = Solved();
        ASSERT_EQ(ParseRcsText(text.c_str(), s, table).refusal, 0) << text;
        std::string again;
        ASSERT_TRUE(stack::FormatRcsString(role, table.at(role), again));
        EXPECT_EQ(again, text);
        EXPECT_EQ(table.at(role)[1].stackIndex, 39);
    }
}

// The vessel's parser logs the refusals by their short texts.
TEST(RcsParseOnTheVessel, LogsRefusals) {
    host::World world(spine::TestConfig());
    rcsfix::RcsStack s = rcsfix::MakeStack(world, 1);
    Pelmarin* p = s.p;
    const auto before = p->rcs.rcsStringTable;
    auto logged = [&](const char* text) {
        const std::size_t n = world.Log().size();
        pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, text);
        return std::vector<std::string>(world.Log().begin() + static_cast<long>(n), world.Log().end());
    };
    using Lines = std::vector<std::string>;
    const std::string why = "Pelmarin-1: RCS string refused: ";
    EXPECT_EQ(logged("QQ:Pelmarin-1:4:0.5"),
              (Lines{"rs2", "QQ", why + "unknown role \"QQ\" (P+ P- B- B+ Y- Y+ FW BK UP DN LF RT)"}));
    EXPECT_EQ(logged("P+:Tank-2:4:0.5"), (Lines{"rs3", why + "vessel \"Tank-2\" is not in the stack"}));
    EXPECT_EQ(logged("P+:Tank-1:18:0.5"), (Lines{"rs4", why + "thruster index \"18\" is not one of that vessel's"}));
    EXPECT_EQ(logged("P+:Tank-1:4:2"), (Lines{"rs5", why + "level \"2\" is not within 0 to 1"}));
    EXPECT_EQ(p->rcs.rcsStringTable.size(), before.size());
    EXPECT_TRUE(logged("P+:Tank-1:4:0.5").empty());
    ASSERT_EQ(p->rcs.rcsStringTable.at(10).size(), 1u);
    EXPECT_EQ(p->rcs.rcsStringTable.at(10)[0].stackIndex, 22 + 4);
    p->rcs.rcsStringTable.clear();
    EXPECT_EQ(logged("P+:Tank-1:4:0.5"),
              (Lines{"rs1", why + "no RCS strings to edit yet (a recomputation on a stack makes them)"}));
}

// Every string's saved text, by role.
std::vector<std::string> Texts(const Pelmarin& p) {
    std::vector<std::string> out;
    for (int role = 4; role <= 15; ++role) {
        auto it = p.rcs.rcsStringTable.find(role);
        std::string text;
        out.push_back(it != p.rcs.rcsStringTable.end() && stack::FormatRcsString(role, it->second, text) ? text : "-");
    }
    return out;
}

TEST(RcsStringsSaved, ComeBackOnLoadingWithAutomaticAndManualRecomputation) {
    for (bool manual : {false, true}) {
        SCOPED_TRACE(manual ? "manual" : "automatic");
        std::string saved;
        std::vector<std::string> texts;
        {
            host::World world(spine::TestConfig());
            Pelmarin* p = rcsfix::MakeStack(world, 2).p;
            ASSERT_EQ(p->rcs.rcsStringTable.size(), 6u);
            // A hand-made string, which no recomputation would give.
            pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, "Y+:Pelmarin-1:5:0.25:Pelmarin-1:6:0.75");
            p->rcs.rcsAutoRecompute = !manual;
            texts = Texts(*p);
            saved = world.SaveScenarioText();
        }
        host::World world(spine::TestConfig());
        world.LoadScenarioText(saved);
        Pelmarin* p = spine::AsPelmarin(world, world.VesselByName("Pelmarin-1"));
        EXPECT_EQ(p->rcs.pendingRcsStrings.size(), 6u) << "kept until the stack exists";
        world.Frame();
        EXPECT_TRUE(p->rcs.pendingRcsStrings.empty());
        EXPECT_EQ(Texts(*p), texts);
        EXPECT_FALSE(world.LogContains("rs1"));
    }
}

// A lone core keeps the strings a level command made and a hand-set one, on
// both sides of a save: saved, loaded and flown a frame, then saved again,
// they are the same strings.
TEST(RcsStringsSaved, ALoneCoreKeepsThemAcrossASave) {
    std::string saved;
    std::vector<std::string> texts;
    {
        host::World world(spine::TestConfig());
        Pelmarin* p = spine::AsPelmarin(world, world.CreateVessel(spine::Orbiting("Pelmarin-1", "Pelmarin")));
        world.Frame();
        ASSERT_TRUE(p->rcs.rcsStringTable.empty()) << "a lone core's rebuild makes none";
        char level[] = "AUTO RCS LEVEL 500";
        ASSERT_EQ(world.SendGeneric(world.VesselByName("Pelmarin-1"), 11604, 0, level), 1);
        pelmarin::ParseRcsString(*p, p->stackState, p->rcs, p->autopilot, "P+:Pelmarin-1:9:0.1234567");
        ASSERT_FALSE(p->rcs.rcsStringTable.empty());
        texts = Texts(*p);
        saved = world.SaveScenarioText();
    }
    host::World world(spine::TestConfig());
    world.LoadScenarioText(saved);
    Pelmarin* p = spine::AsPelmarin(world, world.VesselByName("Pelmarin-1"));
    world.Frame();
    EXPECT_TRUE(p->rcs.pendingRcsStrings.empty());
    EXPECT_EQ(Texts(*p), texts);
    EXPECT_EQ(p->rcs.rcsStringTable.at(10).at(0).level, 0.1234567) << "the level exactly as it was";
    EXPECT_FALSE(world.LogContains("rs1"));
    // The next save holds the same "AUTORCS SET" lines.
    auto rcsLines = [](const std::string& text) {
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            if (l.find("AUTORCS SET") != std::string::npos) out.push_back(l);
        return out;
    };
    EXPECT_EQ(rcsLines(world.SaveScenarioText()), rcsLines(saved));
    EXPECT_EQ(rcsLines(saved).size(), 9u);
}

}  // namespace
