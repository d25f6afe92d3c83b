# What `cmake --install` puts where, and the Debian package CPack makes of it.
#   bin/hostsim                      run paths $ORIGIN/../lib
#   lib/libsimhost.so                the host library
#   lib/hostsim/modules/lib<Class>.so   the vessel modules (the Probe too when
#                                    it is built), found by hostsim beside it
#   share/hostsim/scenarios/         the example scenarios and missions
#   share/hostsim/report/            the report page's files and the npm
#                                    packages hostsim embeds, with their licences
#   share/doc/hostsim/               README.md and docs/
#   share/man/man1/hostsim.1         from hostsim's own help (app/)
#   share/bash-completion/completions/hostsim
install(TARGETS simhost LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})

file(RELATIVE_PATH modules_to_lib /${HOSTSIM_INSTALL_MODULESDIR} /${CMAKE_INSTALL_LIBDIR})
foreach(module Pelmarin Brantovelmisar Probe)
  if(TARGET ${module})
    install(TARGETS ${module} LIBRARY DESTINATION ${HOSTSIM_INSTALL_MODULESDIR})
    set_target_properties(${module} PROPERTIES INSTALL_RPATH "$ORIGIN/${modules_to_lib}")
  endif()
endforeach()

install(DIRECTORY ${PROJECT_SOURCE_DIR}/scenarios/ DESTINATION ${CMAKE_INSTALL_DATADIR}/hostsim/scenarios)
set(report ${PROJECT_SOURCE_DIR}/report)
set(npm ${report}/node_modules)
install(FILES ${report}/page.js ${report}/page.css
              ${npm}/uplot/dist/uPlot.iife.min.js ${npm}/uplot/dist/uPlot.min.css
              ${npm}/d3-array/dist/d3-array.min.js ${npm}/d3-geo/dist/d3-geo.min.js
              ${npm}/topojson-client/dist/topojson-client.min.js ${npm}/world-atlas/land-110m.json
        DESTINATION ${CMAKE_INSTALL_DATADIR}/hostsim/report)
# Each embedded package's licence travels with it.
foreach(package uplot d3-array d3-geo internmap topojson-client world-atlas)
  install(FILES ${npm}/${package}/LICENSE DESTINATION ${CMAKE_INSTALL_DATADIR}/hostsim/report
          RENAME LICENSE.${package})
endforeach()
set(docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/hostsim)
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${docdir})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${docdir}/docs)

# Installing and packaging take the build as it is and never build: cpack
# run beside the tests (the install test) must not relink what they run.
set(CMAKE_SKIP_INSTALL_ALL_DEPENDENCY TRUE)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME hostsim)
set(CPACK_PACKAGE_VENDOR "The Pelmarin project")
set(CPACK_PACKAGE_CONTACT "The Pelmarin project <pelmarin@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${PROJECT_DESCRIPTION}")
set(CPACK_PACKAGE_DESCRIPTION
    "hostsim flies scenarios of its headless simulator with the Pelmarin (a nuclear-thermal spacecraft with "
    "autopilot and stack-wide RCS) and the Brantovelmisar (an inline propellant tank), headless or by hand in "
    "a terminal, and writes flight reports.")
string(JOIN "" CPACK_PACKAGE_DESCRIPTION ${CPACK_PACKAGE_DESCRIPTION})
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The host library is the package's own: its dependencies are read from it.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${CMAKE_BINARY_DIR}/host)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# Without the debugging sections: the package is for running, the build for debugging.
set(CPACK_STRIP_FILES TRUE)
include(CPack)
