# Run at build time (cmake -P): writes the man page OUT from hostsim's own
# help with help2man, the help of each subcommand (SUBCOMMANDS, a list) added
# as a section of its own, so the page says what the program says.
set(include ${OUT}.h2m)
set(body "[DESCRIPTION]\nhostsim flies a scenario of the headless simulator with its vessel modules: \\fBrun\\fR flies it headless, \\fBfly\\fR by hand in a terminal, \\fBreport\\fR writes a flight report from its telemetry. The modules are looked for in ../modules and ../lib/hostsim/modules beside the program, the example scenarios are in share/hostsim/scenarios and the documentation in share/doc/hostsim.\n")
string(REPLACE "," ";" SUBCOMMANDS "${SUBCOMMANDS}")
foreach(sub ${SUBCOMMANDS})
  execute_process(COMMAND ${EXE} ${sub} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${EXE} ${sub} --help failed (${status})")
  endif()
  # The program's path as it was called is not the page's business.
  string(REPLACE "${EXE}" "hostsim" help "${help}")
  string(REPLACE "\\" "\\e" help "${help}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
  string(APPEND body "[>OPTIONS]\n.SS \"hostsim ${sub}\"\n.nf\n${help}.fi\n")
endforeach()
file(WRITE ${include} "${body}")
execute_process(COMMAND ${HELP2MAN} --no-info --no-discard-stderr
                        "--name=fly a scenario of the headless simulator with its vessel modules"
                        --include=${include} --output=${OUT} ${EXE}
                RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "help2man failed (${status})")
endif()
