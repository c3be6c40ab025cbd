# Installs the build into a scratch prefix and checks that the program, its
# manual page and the files beside them land where a system looks for them,
# and that the page formats without a warning.
file(REMOVE_RECURSE ${PREFIX})
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX}
                RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${result}")
endif()
if(WINDOWS)
  set(expected vortrane.exe README.md COPYRIGHT.txt LICENSE.txt vortrane.txt)
else()
  set(expected bin/vortrane share/man/man1/vortrane.1.gz
      share/bash-completion/completions/vortrane
      share/doc/vortrane/README.md share/doc/vortrane/copyright
      share/doc/vortrane/changelog.gz)
endif()
foreach(path ${expected})
  if(NOT EXISTS ${PREFIX}/${path})
    message(FATAL_ERROR "not installed: ${path}")
  endif()
endforeach()
find_program(GROFF groff)
find_program(GZIP gzip)
if(GROFF AND GZIP AND NOT WINDOWS)
  execute_process(COMMAND ${GZIP} -dc ${PREFIX}/share/man/man1/vortrane.1.gz
                  COMMAND ${GROFF} -man -Tutf8 -ww -z
                  ERROR_VARIABLE warnings RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR warnings)
    message(FATAL_ERROR "vortrane.1 does not format cleanly: ${warnings}")
  endif()
endif()
file(REMOVE_RECURSE ${PREFIX})
