/*
 * HudLayout derives the row origin from the display size, and DrawHudLine formats its text before
 * handing it to DrawHudText, which makes the sketchpad calls.
 */
#include "hud_text.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace shared {

HudLayout::HudLayout(int W, int H) {
    if (W > 0 && static_cast<double>(H) / W < 0.7284) {
        // The inner integer division truncates first, so x0 moves in tens: 1920 x 1080 gives 300
        // here and -123 below.
        x0 = 10 * (16 * W / 1024);
        y0 = static_cast<int>(H * 0.00130208 * (-88));
    }
}

void DrawHudText(oapi::Sketchpad* skp, int x, int y, DWORD colour, const char* text) {
    const DWORD previous = skp->SetTextColor(colour);
    skp->Text(x, y, text, static_cast<int>(std::strlen(text)));
    skp->SetTextColor(previous);
}

void DrawHudLine(oapi::Sketchpad* skp, int x, int y, DWORD colour, const char* fmt, ...) {
    char line[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(line, sizeof line, fmt, args);
    va_end(args);
    DrawHudText(skp, x, y, colour, line);
}

}  // namespace shared
