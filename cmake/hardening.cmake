# The hardening that Debian builds its own programs with, as the interface
# library vortrane_hardening: checked buffer functions, a stack protector,
# and relocations read-only and bound before the program starts.
#
# AUTO gives it to the optimised builds of a native Linux build alone: the
# checked functions need an optimising compiler, the sanitizers check more
# themselves, and emscripten's and MinGW's linkers and runtimes differ.
set(VORTRANE_HARDEN AUTO CACHE STRING
    "Build with Debian's hardening: ON, OFF or AUTO (optimised native Linux builds)")

function(vortrane_add_hardening)
  # The flags of this build type, where a packager's choices stand.
  set(given "${CMAKE_CXX_FLAGS}")
  if(CMAKE_BUILD_TYPE)
    string(TOUPPER ${CMAKE_BUILD_TYPE} type)
    string(APPEND given " ${CMAKE_CXX_FLAGS_${type}}")
  endif()

  set(harden ${VORTRANE_HARDEN})
  if(harden STREQUAL "AUTO")
    # The last -O decides, as it does for the compiler.
    string(REGEX MATCHALL "(^| )-O[^ ]*" levels "${given}")
    list(POP_BACK levels level)
    if(CMAKE_SYSTEM_NAME STREQUAL "Linux" AND NOT CMAKE_CROSSCOMPILING
       AND level AND NOT level MATCHES "-O0"
       AND NOT given MATCHES "-fsanitize=")
      set(harden ON)
    else()
      set(harden OFF)
    endif()
  endif()
  message(STATUS "Hardening: ${harden}")

  add_library(vortrane_hardening INTERFACE)
  if(NOT harden)
    return()
  endif()
  # dpkg-buildflags gives these two already; a second definition of
  # _FORTIFY_SOURCE would be a warning, and an error under -Werror.
  if(NOT given MATCHES "_FORTIFY_SOURCE")
    target_compile_definitions(vortrane_hardening INTERFACE _FORTIFY_SOURCE=2)
  endif()
  if(NOT given MATCHES "-f(no-)?stack-protector")
    target_compile_options(vortrane_hardening INTERFACE -fstack-protector-strong)
  endif()
  target_link_options(vortrane_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
endfunction()

vortrane_add_hardening()
