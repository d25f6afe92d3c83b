// Row layout and line drawing of the vessels' head-up display pages.
#pragma once

#include "hostapi.h"

namespace shared {

constexpr DWORD kHudGrey = 0xE0E0E0;
constexpr DWORD kHudYellow = 0x00FFFF;
constexpr DWORD kHudRed = 0x0000FF;
constexpr DWORD kHudGreen = 0x00FF00;

// Origin of the text rows for a HUD area of W x H pixels: wide displays
// (H/W < 0.7284) shift the text right and up.
struct HudLayout {
    int x0 = 0, y0 = 0;
    HudLayout(int W, int H);
    int X() const { return x0 + 10; }
    int Y(int row) const { return y0 + 152 + 16 * row; }
};

// Draws text (never read as a format) in colour, restoring the previous colour.
void DrawHudText(oapi::Sketchpad* skp, int x, int y, DWORD colour, const char* text);

// Formats into a 1024-character buffer and draws like DrawHudText. The format
// is always one of the program's own literals.
void DrawHudLine(oapi::Sketchpad* skp, int x, int y, DWORD colour, const char* fmt, ...)
    __attribute__((format(printf, 5, 6)));

}  // namespace shared
