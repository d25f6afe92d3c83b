// The tank's HUD page of the current mode, over the host's own display.
#include "brantovelmisar.h"
#include "deployables.h"
#include "hud_text.h"
#include "launch_safety.h"

namespace tank {

// The base class draws first, then one page is chosen from the vessel's mode flags and written
// line by line through the shared HUD helpers. Launch mode outranks checkout mode, and the stored
// page counts only while both flags are off. The vessel's own fields are only read here; the
// pre-step and the scenario loader set them.
bool Brantovelmisar::clbkDrawHUD(int mode, const HUDPAINTSPEC* hps, oapi::Sketchpad* skp) {
    VESSEL3::clbkDrawHUD(mode, hps, skp);
    oapiSetDefNavDisplay(1);
    oapiSetDefRCSDisplay(1);
    // The base call and the two display switches need neither pointer, so they run before this
    // test. The layout below reads hps->W and hps->H, so it must come after.
    if (hps == nullptr || skp == nullptr) return true;

    const shared::HudLayout layout(hps->W, hps->H);
    const int x = layout.X();
    // Pages count their lines from 1 and the layout from 0: y(11) asks for layout.Y(10).
    auto y = [&layout](int line) { return layout.Y(line - 1); };

    const HudPage page = launchMode ? LAUNCH : checkoutMode ? CHECKOUT : hudPage;
    switch (page) {
        case LAUNCH:
            shared::DrawHudText(skp, x, y(1), shared::kHudGrey, "Reactors are safed. Vehicle is in LAUNCH MODE.");
            shared::DrawHudLine(skp, x, y(2), shared::kHudGrey,
                                "Self-destruct criteria: static dP/dt = + 0.1kPa/second for %d steps OR acc>7g "
                                "for %d steps",
                                shared::kPressurePersistence, shared::kAccelPersistence);
            // The format takes %d, so the limits are cast to int and a fraction would be dropped
            // from the text.
            shared::DrawHudLine(skp, x, y(3), shared::kHudGrey, "Safe parking orbit: PeA>=%d km ApA<=%d km",
                                static_cast<int>(shared::kParkingPerigeeKm),
                                static_cast<int>(shared::kParkingApogeeKm));
            break;
        case CHECKOUT:
            shared::DrawHudText(skp, x, y(1), shared::kHudGrey,
                                "Reactors are safed. Vehicle is in CHECKOUT MODE.");
            break;
        case ENGINE_CONTROL: {
            shared::DrawHudText(skp, x, y(1), shared::kHudYellow,
                                "[Ctrl-K]-shutdown [Alt-M]-required dV [Alt-123]-toggle engine TVC "
                                "[Alt-8]-deselect all TVC [Alt-0]-reset TVC");
            char wings[5];
            shared::DeploymentText(deployState[0], deployState[1], wings);
            shared::DrawHudLine(skp, x, y(11), shared::kHudYellow, "Solar array: %s Aux.battery: [TBI]", wings);
            shared::DrawHudText(skp, x, y(12), shared::kHudYellow, "Shear at dock: [TBI] Vibration spectrum: [TBI]");
            shared::DrawHudText(skp, x, y(13), shared::kHudYellow,
                                "FWD gamma: [TBI] beta: [TBI] neutron flux: [TBI]");
            break;
        }
        default:
            // No key changes the page, so the core vessel's other pages never show here.
            break;
    }
    return true;
}

}  // namespace tank
