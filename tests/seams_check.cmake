# Checks that no source of the tool itself includes platform/testing.h,
# nor a header inside platform/ that includes it in turn, so that only a
# test can inject a fault or make the end of the program throw.
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/armies/* ${SOURCE_DIR}/driver/* ${SOURCE_DIR}/scanner/*)
set(found "")
foreach(source IN LISTS sources)
  file(STRINGS ${SOURCE_DIR}/${source} includes REGEX
       "^#include \"platform/(testing\\.h|internal\\.h|posix/|windows/|emscripten/)")
  foreach(include IN LISTS includes)
    string(APPEND found "\n  ${source}: ${include}")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "only tests, fuzz targets and benchmarks may include:${found}")
endif()
