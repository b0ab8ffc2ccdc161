# Writes a C++ source that holds the bytes of files as arrays, each behind an accessor.
#   cmake -DOUTPUT=<file.cpp> -DHEADER=<include path> -DFILES=<Accessor=path|...> -P embed_files.cmake
# The entries are split at "|" because a ";" does not survive the build tool's command line.
if(NOT OUTPUT OR NOT HEADER OR NOT FILES)
  message(FATAL_ERROR "embed_files.cmake needs OUTPUT, HEADER and FILES")
endif()
string(REPLACE "|" ";" FILES "${FILES}")

# CMake's regular expressions have no counted repetition.
string(REPEAT "[0-9a-f][0-9a-f]" 32 line_pattern)

set(text "// Generated at build time; do not edit.\n#include \"${HEADER}\"\n\nnamespace {\n")
set(accessors "")
foreach(entry IN LISTS FILES)
  string(FIND "${entry}" "=" split)
  string(SUBSTRING "${entry}" 0 ${split} accessor)
  math(EXPR path_begin "${split} + 1")
  string(SUBSTRING "${entry}" ${path_begin} -1 path)
  file(READ "${path}" hex HEX)
  string(LENGTH "${hex}" hex_length)
  if(hex_length EQUAL 0)
    message(FATAL_ERROR "embed_files.cmake: ${path} is empty")
  endif()
  # 32 bytes a line keeps the generated file readable in an editor.
  string(REGEX REPLACE "(${line_pattern})" "\\1\n    " bytes "${hex}")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${bytes}")
  string(APPEND text "const unsigned char ${accessor}Bytes[] = {\n    ${bytes}\n};\n")
  string(APPEND accessors
    "std::span<const unsigned char> ${accessor}()\n{\n    return ${accessor}Bytes;\n}\n\n")
endforeach()
string(APPEND text "\n} // namespace\n\n${accessors}")

# Rewriting an unchanged file would only make its users rebuild.
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" previous)
  if(previous STREQUAL text)
    return()
  endif()
endif()
file(WRITE "${OUTPUT}" "${text}")
