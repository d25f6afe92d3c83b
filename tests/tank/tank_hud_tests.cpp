// The tank's HUD page in each mode, with its positions and colours on a
// 4:3 and on a wide display.
#include <string>
#include <vector>

#include "tank_fixture.h"

namespace tanktest {
namespace {

// One expected text. The line number counts from 1 and may skip rows, but entries must stand in
// drawing order, since ExpectPage compares them index by index.
struct Line { int line; DWORD colour; std::string text; };

const std::vector<Line> kLaunchPage = {
    {1, 0xe0e0e0, "Reactors are safed. Vehicle is in LAUNCH MODE."},
    {2, 0xe0e0e0, "Self-destruct criteria: static dP/dt = + 0.1kPa/second for 3 steps OR acc>7g for 5 steps"},
    {3, 0xe0e0e0, "Safe parking orbit: PeA>=280 km ApA<=420 km"},
};
const std::vector<Line> kCheckoutPage = {
    {1, 0xe0e0e0, "Reactors are safed. Vehicle is in CHECKOUT MODE."},
};
// The wings argument is the four-character array code, such as 1O2O: each wing's number followed
// by a letter for its state.
std::vector<Line> EngineControlPage(const std::string& wings) {
    return {
        {1, 0x00ffff,
         "[Ctrl-K]-shutdown [Alt-M]-required dV [Alt-123]-toggle engine TVC [Alt-8]-deselect all TVC "
         "[Alt-0]-reset TVC"},
        {11, 0x00ffff, "Solar array: " + wings + " Aux.battery: [TBI]"},
        {12, 0x00ffff, "Shear at dock: [TBI] Vibration spectrum: [TBI]"},
        {13, 0x00ffff, "FWD gamma: [TBI] beta: [TBI] neutron flux: [TBI]"},
    };
}

struct Screen { int w, h, x, y1; };
// 1024 x 768 (H/W 0.75): no shift. 1280 x 720 (H/W 0.5625): x0 = 10 * (16 *
// 1280 / 1024) = 200, y0 = trunc(720 * 0.00130208 * -88) = trunc(-82.49) = -82.
const Screen kScreens[] = {{1024, 768, 10, 152}, {1280, 720, 210, 70}};

class TankHud : public TankFixture {
protected:
    // Everything drawn but the host's own mode indicators (the NAV and RCS
    // lines at the foot of the display) must be exactly the page.
    void ExpectPage(OBJHANDLE t, const std::vector<Line>& page, const std::string& what) {
        for (const Screen& s : kScreens) {
            std::vector<host::HudText> own;
            for (const host::HudText& h : W().DrawHUD(t, s.w, s.h)) {
                // Both the position and the prefix must fit, so a NAV or RCS text drawn higher up
                // still counts as part of the page. The lowest page line, 13, is at y 344 on the
                // 768 display, well above the band starting at 728.
                const bool hostLine = h.y >= s.h - 40 && (h.text.rfind("NAV ", 0) == 0 || h.text.rfind("RCS ", 0) == 0);
                if (!hostLine) own.push_back(h);
            }
            // Keeps own[i] in range below. A mismatch leaves only this helper, skipping the
            // remaining screens, while the calling test goes on.
            ASSERT_EQ(own.size(), page.size()) << what << " " << s.w << "x" << s.h;
            for (size_t i = 0; i < page.size(); ++i) {
                const host::HudText& got = own[i];
                EXPECT_EQ(got.text, page[i].text) << what << " " << s.w << "x" << s.h;
                EXPECT_EQ(got.x, s.x) << what << " line " << page[i].line;
                EXPECT_EQ(got.y, s.y1 + 16 * (page[i].line - 1)) << what << " line " << page[i].line;
                EXPECT_EQ(got.colour, page[i].colour) << what << " line " << page[i].line;
            }
            EXPECT_TRUE(W().NavDisplayEnabled());
            EXPECT_TRUE(W().RcsDisplayEnabled());
        }
    }
};

TEST_F(TankHud, PagesOfTheThreeModes) {
    MakeWorld();
    // No frame is run before drawing, so each page shows the mode just loaded from the scenario
    // lines, not one reached in flight.
    ExpectPage(SpawnInOrbit("L", 250e3, {"LAUNCH_MODE"}), kLaunchPage, "launch");
    ExpectPage(SpawnInOrbit("C", 300e3, {"CHECKOUT_MODE"}), kCheckoutPage, "checkout");
    ExpectPage(SpawnInOrbit("F", 300e3), EngineControlPage("1O2O"), "free flight");
}

TEST_F(TankHud, SolarArrayCodesFollowTheWings) {
    struct Case { std::vector<std::string> lines; std::string wings; };
    // The second number of an ANIMATION line picks the letter: 0 deployed O, 1 stowed X, 2
    // deploying o, 3 stowing x. Wing index 0 is shown as 1, so "0 1 0" gives 1X.
    const Case cases[] = {
        {{"ANIMATION 0 1 0", "ANIMATION 1 0 1"}, "1X2O"},
        {{"ANIMATION 0 2 0.5", "ANIMATION 1 3 0.5"}, "1o2x"},
    };
    MakeWorld();
    int n = 0;
    for (const Case& c : cases) {
        ExpectPage(SpawnInOrbit("F" + std::to_string(++n), 300e3, c.lines), EngineControlPage(c.wings), c.wings);
    }
}

// A surface that remembers its colour, to see that the tank gives it back.
class ColourPad : public oapi::Sketchpad {
public:
    DWORD colour = 0x123456;
    int texts = 0;
    std::vector<DWORD> colourAtText;
    // Returns the previous colour because a caller can only restore what it is handed here.
    DWORD SetTextColor(DWORD c) override {
        const DWORD p = colour;
        colour = c;
        return p;
    }
    bool Text(int, int, const char*, int) override {
        ++texts;
        colourAtText.push_back(colour);
        return true;
    }
};

TEST_F(TankHud, DrawingReportsSuccessAndRestoresTheColour) {
    MakeWorld();
    const OBJHANDLE tanks[] = {SpawnInOrbit("L", 250e3, {"LAUNCH_MODE"}), SpawnInOrbit("C", 300e3, {"CHECKOUT_MODE"}),
                               SpawnInOrbit("F", 300e3)};
    // Runs parallel to tanks and colours: the number of texts each page draws, matching the sizes
    // of the three expected pages.
    const int lines[] = {3, 1, 4};
    const DWORD colours[] = {0xe0e0e0, 0xe0e0e0, 0x00ffff};
    for (int i = 0; i < 3; ++i) {
        // The drawing callback is called directly with a pad of our own, and V returns only a
        // VESSEL pointer.
        auto* v3 = dynamic_cast<VESSEL3*>(V(tanks[i]));
        ASSERT_NE(v3, nullptr);
        HUDPAINTSPEC hps{1024, 768, 512, 384, 1.0, 10};
        ColourPad pad;
        EXPECT_TRUE(v3->clbkDrawHUD(1, &hps, &pad));
        EXPECT_EQ(pad.colour, 0x123456u) << i;
        // The host's indicators draw in the pad's own colour, the page in its.
        int pageTexts = 0;
        // Each match adds 1. The pad's starting colour equals none of the page colours, so texts
        // drawn without setting a colour are not counted.
        for (DWORD c : pad.colourAtText) pageTexts += c == colours[i];
        EXPECT_EQ(pageTexts, lines[i]) << i;
    }
}

}  // namespace
}  // namespace tanktest
