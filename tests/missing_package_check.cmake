# Configures the project once for each package it needs, with that package
# out of its sight, and checks that the configure fails with one line that
# names the Debian package to install.
set(cases
  "libcli11-dev|-DCLI11_INCLUDE_DIR=${SCRATCH}/empty"
  "nlohmann-json3-dev|-DNLOHMANN_JSON_INCLUDE_DIR=${SCRATCH}/empty"
  "libdtl-dev|-DDTL_INCLUDE_DIR=${SCRATCH}/empty"
  "libgtest-dev|-DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" case "${case}")
  list(GET case 0 package)
  list(GET case 1 hiding)
  file(REMOVE_RECURSE ${SCRATCH})
  file(MAKE_DIRECTORY ${SCRATCH}/empty)
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${SOURCE_DIR} -B ${SCRATCH}/build
                          -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX} ${hiding}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  if(result EQUAL 0)
    message(FATAL_ERROR "${hiding}: the configure went through")
  endif()
  if(NOT output MATCHES "\n  [^\n]+ is missing: install the Debian package ${package}\n")
    message(FATAL_ERROR "${hiding}: no line names ${package}:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
