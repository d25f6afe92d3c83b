// The files the flight report embeds: the uPlot library (from the report/
// npm project) and the page's own script and style (report/page.*). Their
// bytes are compiled in, so a report never depends on where the build was.
#pragma once

#include <string_view>

namespace hostsim::report_assets {

std::string_view UplotJs();
std::string_view UplotCss();
std::string_view PageJs();
std::string_view PageCss();

}  // namespace hostsim::report_assets
