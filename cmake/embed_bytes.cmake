# Writes OUTPUT: a C++ file defining `std::span<const unsigned char> FUNCTION()`
# (declared in HEADER, inside namespace NAMESPACE) over the bytes of INPUT.
# When SHA256 is given, stops with a message unless INPUT has that sum.
if(NOT EXISTS "${INPUT}")
  message(FATAL_ERROR "${INPUT} is missing: run scripts/setup, which fetches it")
endif()
if(SHA256)
  file(SHA256 "${INPUT}" actual)
  if(NOT actual STREQUAL SHA256)
    message(FATAL_ERROR "${INPUT} has SHA-256 ${actual}, not ${SHA256}: run scripts/setup to fetch it again")
  endif()
endif()
file(READ "${INPUT}" hex HEX)
# Twenty bytes to a line keeps the generated file readable by editors.
set(line_pattern "")
foreach(i RANGE 1 20)
  string(APPEND line_pattern "[0-9a-f][0-9a-f]")
endforeach()
string(REGEX REPLACE "(${line_pattern})" "\\1\n" hex "${hex}")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}" "// Generated from ${name} by cmake/embed_bytes.cmake.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

namespace {

constexpr unsigned char bytes[] = {
${bytes}
};

}  // namespace

std::span<const unsigned char> ${FUNCTION}() { return bytes; }

}  // namespace ${NAMESPACE}
")
