// HUD snapshots: the texts a vessel drew, laid out as a text screen.
#pragma once

#include <string>
#include <vector>

#include "world.h"

namespace hostsim {

// One character cell of the text screen, in HUD pixels. 16 px rows keep the
// modules' 16 px line spacing on distinct rows; 8 px columns are the usual
// width of a character of that height.
constexpr int kCellWidth = 8;
constexpr int kCellHeight = 16;

// The nearest of the 16 ANSI terminal colours to a 0x00BBGGRR colour, as its
// SGR foreground code (30..37, 90..97).
int NearestAnsiColour(DWORD bgr);

// Lays the texts out in rows by y and columns by x (cells of kCellWidth x
// kCellHeight; a text drawn later overwrites the cells it shares with an
// earlier one). Rows run from the first to the last row holding text, with
// trailing blanks removed; more than three empty rows in a row are shown as
// one line "(N empty rows)". Control bytes show as '?', bytes from 0xA0 up are
// Latin-1 and come out as UTF-8. With colour, each run of characters is
// wrapped in the ANSI escape of its nearest colour.
std::vector<std::string> LayoutHud(const std::vector<host::HudText>& texts, bool colour);

// An SVG image (width x height pixels, black background) of the texts, each at
// its own position and colour; title goes into the image's <title>.
std::string HudSvg(const std::vector<host::HudText>& texts, int width, int height, const std::string& title);

}  // namespace hostsim
