# The flight report's embedded files. uPlot (the plots), d3-geo with d3-array
# (the map projection), topojson-client and world-atlas (the Natural Earth
# land outlines) come from the npm project in this folder (scripts/setup.sh
# runs "npm ci" here); a build that finds one missing runs npm ci itself when
# npm is there.
set(REPORT_DIR ${PROJECT_SOURCE_DIR}/report)
set(REPORT_UPLOT_JS ${REPORT_DIR}/node_modules/uplot/dist/uPlot.iife.min.js)
set(REPORT_UPLOT_CSS ${REPORT_DIR}/node_modules/uplot/dist/uPlot.min.css)
set(REPORT_D3_ARRAY_JS ${REPORT_DIR}/node_modules/d3-array/dist/d3-array.min.js)
set(REPORT_D3_GEO_JS ${REPORT_DIR}/node_modules/d3-geo/dist/d3-geo.min.js)
set(REPORT_TOPOJSON_JS ${REPORT_DIR}/node_modules/topojson-client/dist/topojson-client.min.js)
set(REPORT_LAND_JSON ${REPORT_DIR}/node_modules/world-atlas/land-110m.json)
set(REPORT_NPM_FILES ${REPORT_UPLOT_JS} ${REPORT_UPLOT_CSS} ${REPORT_D3_ARRAY_JS} ${REPORT_D3_GEO_JS}
    ${REPORT_TOPOJSON_JS} ${REPORT_LAND_JSON})
set(report_npm_missing OFF)
foreach(f ${REPORT_NPM_FILES})
  if(NOT EXISTS ${f})
    set(report_npm_missing ON)
  endif()
endforeach()
if(report_npm_missing)
  find_program(NPM npm)
  if(NPM)
    message(STATUS "Installing the flight report's plotting library (npm ci in report/)")
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${REPORT_DIR}
                    RESULT_VARIABLE npm_result OUTPUT_QUIET)
  endif()
  foreach(f ${REPORT_NPM_FILES})
    if(NOT EXISTS ${f})
      message(FATAL_ERROR "The flight report needs ${f}: run scripts/setup.sh "
                          "(it installs npm and runs npm ci in report/)")
    endif()
  endforeach()
endif()

set(REPORT_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/report_assets.cpp)
add_custom_command(
  OUTPUT ${REPORT_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${REPORT_ASSETS_CPP}
          "-DINPUTS=UplotJs=${REPORT_UPLOT_JS}|UplotCss=${REPORT_UPLOT_CSS}|D3ArrayJs=${REPORT_D3_ARRAY_JS}|D3GeoJs=${REPORT_D3_GEO_JS}|TopojsonJs=${REPORT_TOPOJSON_JS}|LandJson=${REPORT_LAND_JSON}|PageJs=${REPORT_DIR}/page.js|PageCss=${REPORT_DIR}/page.css"
          -P ${REPORT_DIR}/embed.cmake
  DEPENDS ${REPORT_DIR}/embed.cmake ${REPORT_NPM_FILES} ${REPORT_DIR}/page.js ${REPORT_DIR}/page.css
  COMMENT "Embedding the flight report's files"
  VERBATIM)
