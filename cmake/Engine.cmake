# Warnings for our own code only; third-party headers come in as system includes.
set(ENGINE_WARNINGS -Wall -Wextra -Wpedantic -Werror -Wno-unused-parameter -Wno-missing-field-initializers)
# GCC 12's flow-based warnings report false positives inside the standard library's string code
# once -O3 inlines it: they stay warnings there, so the player's optimised build never fails on them.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  list(APPEND ENGINE_WARNINGS
    $<$<CONFIG:Release>:-Wno-error=restrict> $<$<CONFIG:Release>:-Wno-error=stringop-overflow>
    $<$<CONFIG:Release>:-Wno-error=array-bounds>)
  # The ThreadSanitizer build is optimised too.
  if(ENGINE_TSAN)
    list(APPEND ENGINE_WARNINGS -Wno-error=restrict -Wno-error=stringop-overflow -Wno-error=array-bounds)
  endif()
endif()

# engine_library(<target> DEPS <internal targets...> EXTERNAL <external targets...>
#                [GLOBS <patterns...>])
# Sources are every .cpp/.c of the folder, or the files matching GLOBS (relative to the folder)
# where one folder holds two libraries. Internal libraries are linked as whole archives:
# classes register themselves with the class factory from static initialisers, which a
# plain static link would drop.
function(engine_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;EXTERNAL;DIRS;GLOBS" ${ARGN})
  if(ARG_GLOBS)
    list(TRANSFORM ARG_GLOBS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE globs)
  else()
    set(globs ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  endif()
  foreach(d IN LISTS ARG_DIRS)
    list(APPEND globs ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.c)
  endforeach()
  file(GLOB sources CONFIGURE_DEPENDS ${globs})
  add_library(${target} STATIC ${sources})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_compile_options(${target} PRIVATE ${ENGINE_WARNINGS})
  engine_link(${target} PUBLIC ${ARG_DEPS})
  if(ARG_EXTERNAL)
    target_link_libraries(${target} PUBLIC ${ARG_EXTERNAL})
  endif()
endfunction()

# Links internal engine libraries whole, so every static class registrar survives.
function(engine_link target visibility)
  foreach(lib IN LISTS ARGN)
    target_link_libraries(${target} ${visibility} "$<LINK_LIBRARY:WHOLE_ARCHIVE,${lib}>")
  endforeach()
endfunction()
