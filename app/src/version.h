// The version hostsim reports: the project's CMake version, with the git
// commit it was built from when built from a checkout.
#pragma once

namespace hostsim {
const char* VersionText();
}  // namespace hostsim
