#include "hud_screen.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <map>

namespace hostsim {

namespace {

struct Rgb {
    int r, g, b;
};

// The xterm palette, in SGR order.
constexpr Rgb kAnsi[16] = {
    {0, 0, 0},       {205, 0, 0},     {0, 205, 0},     {205, 205, 0},
    {0, 0, 238},     {205, 0, 205},   {0, 205, 205},   {229, 229, 229},
    {127, 127, 127}, {255, 0, 0},     {0, 255, 0},     {255, 255, 0},
    {92, 92, 255},   {255, 0, 255},   {0, 255, 255},   {255, 255, 255},
};

Rgb FromBgr(DWORD c) {
    return {static_cast<int>(c & 0xFF), static_cast<int>((c >> 8) & 0xFF), static_cast<int>((c >> 16) & 0xFF)};
}

int FloorDiv(int a, int b) {
    int q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// One screen byte as printable UTF-8.
void AppendChar(std::string& out, unsigned char c) {
    if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0)) {
        out += '?';
    } else if (c < 0x80) {
        out += static_cast<char>(c);
    } else {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

struct Cell {
    unsigned char ch = ' ';
    DWORD colour = 0;
};

// Longer runs of empty rows are shown as one line.
constexpr std::size_t kMaxBlankRows = 3;

// Longest text laid out on a row; a module may draw up to 1023 characters.
constexpr int kMaxColumns = 4096;

}  // namespace

int NearestAnsiColour(DWORD bgr) {
    Rgb c = FromBgr(bgr);
    int best = 0;
    long bestDist = LONG_MAX;
    for (int i = 0; i < 16; ++i) {
        long dr = c.r - kAnsi[i].r, dg = c.g - kAnsi[i].g, db = c.b - kAnsi[i].b;
        long d = dr * dr + dg * dg + db * db;
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best < 8 ? 30 + best : 90 + (best - 8);
}

std::vector<std::string> LayoutHud(const std::vector<host::HudText>& texts, bool colour) {
    std::map<int, std::vector<Cell>> rows;
    for (const host::HudText& t : texts) {
        if (t.text.empty()) continue;
        int row = FloorDiv(t.y, kCellHeight);
        int col = FloorDiv(t.x, kCellWidth);
        std::vector<Cell>& cells = rows[row];
        for (std::size_t i = 0; i < t.text.size(); ++i) {
            long c = static_cast<long>(col) + static_cast<long>(i);
            if (c < 0) continue;       // off the left edge of the screen
            if (c >= kMaxColumns) break;
            if (static_cast<long>(cells.size()) <= c) cells.resize(static_cast<std::size_t>(c) + 1);
            cells[static_cast<std::size_t>(c)] = {static_cast<unsigned char>(t.text[i]), t.colour};
        }
    }
    std::vector<std::string> out;
    if (rows.empty()) return out;
    int first = rows.begin()->first, last = rows.rbegin()->first;
    for (int r = first; r <= last; ++r) {
        std::string line;
        auto it = rows.find(r);
        if (it != rows.end()) {
            std::vector<Cell>& cells = it->second;
            while (!cells.empty() && cells.back().ch == ' ') cells.pop_back();
            int current = -1;
            for (const Cell& cell : cells) {
                if (colour && cell.ch != ' ') {
                    int code = NearestAnsiColour(cell.colour);
                    if (code != current) {
                        line += "\033[" + std::to_string(code) + "m";
                        current = code;
                    }
                }
                AppendChar(line, cell.ch);
            }
            if (colour && current != -1) line += "\033[0m";
        }
        out.push_back(std::move(line));
    }
    // The host's indicators sit at the foot of the screen, far below a
    // module's text; a long gap is told in one line rather than printed.
    std::vector<std::string> shown;
    for (std::size_t i = 0; i < out.size();) {
        std::size_t j = i;
        while (j < out.size() && out[j].empty()) ++j;
        if (j - i > kMaxBlankRows) {
            shown.push_back("(" + std::to_string(j - i) + " empty rows)");
        } else {
            for (std::size_t k = i; k < j; ++k) shown.emplace_back();
        }
        if (j < out.size()) shown.push_back(std::move(out[j]));
        i = j + 1;
    }
    return shown;
}

namespace {

void AppendXml(std::string& out, const std::string& s) {
    for (char ch : s) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            default: AppendChar(out, c);
        }
    }
}

}  // namespace

std::string HudSvg(const std::vector<host::HudText>& texts, int width, int height, const std::string& title) {
    std::string out;
    char buf[256];
    std::snprintf(buf, sizeof buf,
                  "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%d\" height=\"%d\" viewBox=\"0 0 %d %d\">\n",
                  width, height, width, height);
    out += buf;
    out += "<title>";
    AppendXml(out, title);
    out += "</title>\n";
    std::snprintf(buf, sizeof buf, "<rect width=\"%d\" height=\"%d\" fill=\"black\"/>\n", width, height);
    out += buf;
    out += "<g font-family=\"monospace\" font-size=\"14\">\n";
    for (const host::HudText& t : texts) {
        Rgb c = FromBgr(t.colour);
        // The host's y is the top of the text cell; SVG places the baseline.
        // Runs of blanks are the HUD's columns: every text keeps them, for
        // viewers that read xml:space and for browsers that read white-space.
        std::snprintf(buf, sizeof buf,
                      "<text x=\"%d\" y=\"%d\" fill=\"#%02x%02x%02x\" xml:space=\"preserve\" "
                      "style=\"white-space:pre\">",
                      t.x, t.y + 12, c.r, c.g, c.b);
        out += buf;
        AppendXml(out, t.text);
        out += "</text>\n";
    }
    out += "</g>\n</svg>\n";
    return out;
}

}  // namespace hostsim
