# One interface target carries the warnings, defines and sanitizer flags for every target.
add_library(pv_common INTERFACE)
target_compile_options(pv_common INTERFACE -Wall -Wextra -Wpedantic -Wold-style-cast -Wnon-virtual-dtor
                                             -Woverloaded-virtual -Wshadow)
if(PV_WERROR)
  target_compile_options(pv_common INTERFACE -Werror)
  target_compile_definitions(pv_common INTERFACE _GLIBCXX_ASSERTIONS)
endif()
target_compile_definitions(pv_common INTERFACE QT_NO_CAST_FROM_ASCII QT_NO_CONTEXTLESS_CONNECT)

if(PV_SANITIZE)
  string(REPLACE ";" "," pv_sanitizers "${PV_SANITIZE}")
  target_compile_options(pv_common INTERFACE -fsanitize=${pv_sanitizers} -fno-omit-frame-pointer
                                             -fno-sanitize-recover=all)
  target_link_options(pv_common INTERFACE -fsanitize=${pv_sanitizers})
endif()

# A static library per subsystem folder; its sources are the folder's .cpp files.
function(pv_add_library name)
  cmake_parse_arguments(ARG "" "" "EXCLUDE" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${excluded})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC pv_common)
endfunction()
