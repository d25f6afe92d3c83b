// The files the flight report embeds: the uPlot library, d3-geo with
// d3-array, topojson-client and world-atlas's Natural Earth land outlines
// (from the report/ npm project) and the page's own script and style
// (report/page.*). Their bytes are compiled in, so a report never depends on
// where the build was and never fetches anything.
#pragma once

#include <string_view>

namespace hostsim::report_assets {

std::string_view UplotJs();
std::string_view UplotCss();
std::string_view D3ArrayJs();
std::string_view D3GeoJs();
std::string_view TopojsonJs();
std::string_view LandJson();  // TopoJSON, 1:110m
std::string_view PageJs();
std::string_view PageCss();

}  // namespace hostsim::report_assets
