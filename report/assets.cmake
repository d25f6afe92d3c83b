# The flight report's embedded files. uPlot comes from the npm project in this
# folder (scripts/setup.sh runs "npm ci" here); a build that finds it missing
# runs npm ci itself when npm is there.
set(REPORT_DIR ${PROJECT_SOURCE_DIR}/report)
set(REPORT_UPLOT_JS ${REPORT_DIR}/node_modules/uplot/dist/uPlot.iife.min.js)
set(REPORT_UPLOT_CSS ${REPORT_DIR}/node_modules/uplot/dist/uPlot.min.css)
if(NOT EXISTS ${REPORT_UPLOT_JS} OR NOT EXISTS ${REPORT_UPLOT_CSS})
  find_program(NPM npm)
  if(NPM)
    message(STATUS "Installing the flight report's plotting library (npm ci in report/)")
    execute_process(COMMAND ${NPM} ci --no-audit --no-fund WORKING_DIRECTORY ${REPORT_DIR}
                    RESULT_VARIABLE npm_result OUTPUT_QUIET)
  endif()
  if(NOT EXISTS ${REPORT_UPLOT_JS})
    message(FATAL_ERROR "The flight report needs uPlot in report/node_modules: run scripts/setup.sh "
                        "(it installs npm and runs npm ci in report/)")
  endif()
endif()

set(REPORT_ASSETS_CPP ${CMAKE_BINARY_DIR}/generated/report_assets.cpp)
add_custom_command(
  OUTPUT ${REPORT_ASSETS_CPP}
  COMMAND ${CMAKE_COMMAND} -DOUT=${REPORT_ASSETS_CPP}
          "-DINPUTS=UplotJs=${REPORT_UPLOT_JS}|UplotCss=${REPORT_UPLOT_CSS}|PageJs=${REPORT_DIR}/page.js|PageCss=${REPORT_DIR}/page.css"
          -P ${REPORT_DIR}/embed.cmake
  DEPENDS ${REPORT_DIR}/embed.cmake ${REPORT_UPLOT_JS} ${REPORT_UPLOT_CSS} ${REPORT_DIR}/page.js ${REPORT_DIR}/page.css
  COMMENT "Embedding the flight report's files"
  VERBATIM)
