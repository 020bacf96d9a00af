# Precompiled headers for every C++ target of the build: the outside headers
# that most units include (the standard library's and fmt's; GoogleTest's
# where the target links it; SDL's, OpenGL's and ImGui's where it draws on
# SDL) are parsed once for the whole build instead of once per unit.
#
# A precompiled header is only valid for units compiled with the flags it was
# built with (GCC checks the macros and options it depends on and refuses it
# otherwise, under -Winvalid-pch, which CI turns into an error). So the
# targets are grouped by the compile options and definitions their libraries
# hand down (fmt's FMT_SHARED, SDL's -D_REENTRANT, GoogleTest's
# GTEST_HAS_PTHREAD ...), and each group shares the header of one small
# library built with exactly those. A target with compile options of its own
# (the movement tests at -O0) builds a header of its own; a unit with options
# of its own skips it (SKIP_PRECOMPILE_HEADERS). A target's own definitions
# are the paths and names it hands its tests, which no outside header reads.
#
# Only outside headers go in: CMake marks the precompiled header a system
# header, which would hide the warnings of our own. Only with GCC: the clang
# builds (fuzzing) go without. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns it
# all off.
#
# Entry point: varlo_share_precompiled_headers(), once, after every target.

set(varlo_precompiled_standard_headers
    <algorithm> <array> <chrono> <cmath> <cstddef> <cstdint> <filesystem> <functional> <limits> <map> <memory>
    <optional> <span> <string> <string_view> <thread> <utility> <variant> <vector> <fmt/format.h>)
set(varlo_precompiled_test_headers <gtest/gtest.h>)
set(varlo_precompiled_window_headers <SDL.h> <epoxy/gl.h> <imgui.h> <imgui_internal.h>)
# GCC 12 does not see that the library code it inlines from a precompiled
# header comes from a system header, so flow warnings that it keeps quiet
# there misfire in our units (-Warray-bounds and -Wstringop-overflow on a
# std::string moved into a variant or made by operator+); the sanitizer
# builds turn them off for the same reason. Three more of the kind stay
# warnings but no longer stop a CI build.
set(varlo_precompiled_header_options -Wno-array-bounds -Wno-stringop-overflow -Wno-error=stringop-overread
    -Wno-error=restrict -Wno-error=maybe-uninitialized)

# Every target defined in the folder and the folders below it.
function(varlo_targets_below folder out)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(folders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(below ${folders})
    varlo_targets_below(${below} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# The libraries whose usage requirements reach the target's units: its
# direct ones, then what each hands on (the private ones of a static
# library, $<LINK_ONLY:...>, hand on nothing to compile with).
function(varlo_usage_libraries target out)
  get_target_property(queue ${target} LINK_LIBRARIES)
  if(NOT queue)
    set(queue "")
  endif()
  set(seen "")
  while(queue)
    list(POP_FRONT queue library)
    if(library MATCHES "^\\$<LINK_ONLY:" OR library IN_LIST seen)
      continue()
    endif()
    if(NOT TARGET ${library})
      # An imported target of a folder below (its flags unseen from here).
      if(library MATCHES "::")
        list(APPEND seen "unseen")
      endif()
      continue()
    endif()
    list(APPEND seen ${library})
    get_target_property(handed ${library} INTERFACE_LINK_LIBRARIES)
    if(handed)
      list(APPEND queue ${handed})
    endif()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

function(varlo_share_precompiled_headers)
  if(CMAKE_DISABLE_PRECOMPILE_HEADERS OR NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    return()
  endif()
  varlo_targets_below(${PROJECT_SOURCE_DIR} targets)
  get_property(common_options DIRECTORY ${PROJECT_SOURCE_DIR} PROPERTY COMPILE_OPTIONS)
  set(groups "")
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(EXECUTABLE|STATIC_LIBRARY)$")
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    list(FILTER sources INCLUDE REGEX "\\.cpp$")
    if(NOT sources)
      continue()
    endif()
    varlo_usage_libraries(${target} libraries)
    # The libraries that hand down options or definitions make the key.
    set(key "")
    # A target that links what cannot be seen from here goes without.
    if("unseen" IN_LIST libraries)
      continue()
    endif()
    foreach(library ${libraries})
      get_target_property(options ${library} INTERFACE_COMPILE_OPTIONS)
      get_target_property(definitions ${library} INTERFACE_COMPILE_DEFINITIONS)
      if(options OR definitions)
        string(MAKE_C_IDENTIFIER ${library} name)
        list(APPEND key ${name})
      endif()
    endforeach()
    if(NOT "fmt__fmt" IN_LIST key)
      continue()
    endif()
    set(headers ${varlo_precompiled_standard_headers})
    set(extra_links "")
    # GoogleTest's header only where the target links it itself: its
    # namespace ::testing would make varlo::testing ambiguous in a unit that
    # never asked for it (a benchmark on a test library).
    get_target_property(direct ${target} LINK_LIBRARIES)
    set(variant "")
    if(direct AND ("GTest::gtest" IN_LIST direct OR "GTest::gtest_main" IN_LIST direct))
      list(APPEND headers ${varlo_precompiled_test_headers})
    elseif("GTest__gtest" IN_LIST key)
      set(variant "_without_gtest")
    endif()
    if("PkgConfig__SDL2" IN_LIST key)
      list(APPEND headers ${varlo_precompiled_window_headers})
      list(APPEND extra_links PkgConfig::IMGUI PkgConfig::EPOXY)
    endif()
    # Every target starts with the options of add_compile_options.
    get_target_property(target_options ${target} COMPILE_OPTIONS)
    if(NOT target_options STREQUAL common_options)
      list(LENGTH sources units)
      if(units GREATER_EQUAL 4)
        target_precompile_headers(${target} PRIVATE ${headers})
        target_compile_options(${target} PRIVATE ${varlo_precompiled_header_options})
      endif()
      continue()
    endif()
    list(SORT key)
    list(JOIN key "_" group)
    string(APPEND group "${variant}")
    set(host varlo_precompiled_${group})
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(host_source ${CMAKE_BINARY_DIR}/precompiled_headers/${group}.cpp)
      file(CONFIGURE OUTPUT ${host_source}
           CONTENT "// The unit that builds the precompiled header its group of targets shares.\n")
      add_library(${host} STATIC ${host_source})
      foreach(library ${libraries})
        string(MAKE_C_IDENTIFIER ${library} name)
        if(name IN_LIST key)
          target_link_libraries(${host} PRIVATE ${library})
        endif()
      endforeach()
      target_link_libraries(${host} PRIVATE ${extra_links})
      target_precompile_headers(${host} PRIVATE ${headers})
    endif()
    set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${host})
    target_compile_options(${target} PRIVATE ${varlo_precompiled_header_options})
  endforeach()
endfunction()
