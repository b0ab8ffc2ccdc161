# One interface target carries the warnings, defines and sanitizer flags for every target.
add_library(pv_common INTERFACE)
target_compile_options(pv_common INTERFACE -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Wshadow)
if(PV_WERROR)
  target_compile_options(pv_common INTERFACE -Werror)
  target_compile_definitions(pv_common INTERFACE _GLIBCXX_ASSERTIONS)
endif()
target_compile_definitions(pv_common INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)

# Hardening, as Debian builds its packages: checked string and memory functions, stack
# protectors, a position-independent program and a read-only, eagerly bound relocation table.
# Not for sanitizer builds (they bring their own checks, and the fuzz build its own runtime) nor
# for Debug builds (_FORTIFY_SOURCE needs the optimizer).
if(NOT PV_SANITIZE AND NOT CMAKE_BUILD_TYPE STREQUAL "Debug")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  # The fortified headers mark read() and write() warn_unused_result, which GCC lets no (void)
  # cast silence; the places that drop such a result (a best-effort line on stderr, a wake-up
  # byte) do it on purpose and say so with that cast.
  target_compile_options(pv_common INTERFACE -U_FORTIFY_SOURCE -D_FORTIFY_SOURCE=2
                                             -fstack-protector-strong -Wno-unused-result)
  target_link_options(pv_common INTERFACE -Wl,-z,relro,-z,now)
endif()

if(PV_SANITIZE)
  string(REPLACE ";" "," pv_sanitizers "${PV_SANITIZE}")
  target_compile_options(pv_common INTERFACE -fsanitize=${pv_sanitizers} -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
  target_link_options(pv_common INTERFACE -fsanitize=${pv_sanitizers})
endif()

# Fails the configuration when a file of the calling folder that matches `pattern` is not among
# `listed`: the lists are written out, and a new file that nobody adds would otherwise be left out
# of the build without a word.
function(pv_require_listed pattern)
  file(GLOB present RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/${pattern})
  foreach(file IN LISTS present)
    if(NOT file IN_LIST ARGN)
      message(FATAL_ERROR "${CMAKE_CURRENT_SOURCE_DIR}/${file} is in no source list of its folder")
    endif()
  endforeach()
endfunction()

# A static library per subsystem folder, from the sources it lists:
# pv_add_library(name SOURCES a.cpp b.cpp ... [OUTSIDE main.cpp ...])
# OUTSIDE names the folder's sources that belong to other targets (a program's main).
function(pv_add_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;OUTSIDE" ${ARGN})
  # A folder may keep its sources in rooms (subfolders) of its own.
  pv_require_listed(*.cpp ${ARG_SOURCES} ${ARG_OUTSIDE})
  pv_require_listed(*/*.cpp ${ARG_SOURCES} ${ARG_OUTSIDE})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC pv_common)
endfunction()

# Fails the configuration when a source or header of a room (a subfolder of the calling folder,
# `folder` in include paths) includes a header of a room after it in `ROOMS`: the rooms are
# listed lowest first, and a room builds only on the rooms below it.
# pv_check_room_order(verify ROOMS text port files list check run)
function(pv_check_room_order folder)
  cmake_parse_arguments(ARG "" "" "ROOMS" ${ARGN})
  set(rank 0)
  foreach(room IN LISTS ARG_ROOMS)
    set(rank_${room} ${rank})
    math(EXPR rank "${rank} + 1")
  endforeach()
  foreach(room IN LISTS ARG_ROOMS)
    file(GLOB files CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/${room}/*.cpp)
    foreach(file IN LISTS files)
      file(STRINGS ${file} includes REGEX "^#include \"${folder}/[a-z_]+/")
      foreach(line IN LISTS includes)
        string(REGEX REPLACE "^#include \"${folder}/([a-z_]+)/.*" "\\1" used "${line}")
        if(NOT DEFINED rank_${used} OR rank_${used} GREATER rank_${room})
          message(FATAL_ERROR "${file}: the room ${room} includes ${folder}/${used}/, a room "
                              "above it (rooms from the lowest: ${ARG_ROOMS})")
        endif()
      endforeach()
    endforeach()
  endforeach()
endfunction()
