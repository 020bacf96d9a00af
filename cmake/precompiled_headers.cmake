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
# library built with exactly those. The compile options a target adds (the
# test suites' optimisation level, the movement tests at -O0) are part of the
# key too; a group of fewer than four units goes without; a unit with options
# of its own skips it (SKIP_PRECOMPILE_HEADERS). A target's own definitions
# are the paths and names it hands its tests, which no outside header reads.
#
# A target whose units mostly include one of our own heavy headers (the
# client's whole state, a suite's fixture over a whole server) precompiles
# that header too, in a header of its own: parsing it was most of each of
# those units' time. Which headers: see varlo_heavy_shared_headers below.
#
# CMake would mark its generated header a system header, which hides the
# warnings of everything it includes; every outside header sits in a system
# folder anyway, so the mark is dropped and our own headers keep their
# warnings (they show when the header is built). Only with GCC: the clang
# builds (fuzzing) go without. CMAKE_DISABLE_PRECOMPILE_HEADERS=ON turns it
# all off.
#
# Entry point: varlo_share_precompiled_headers(), once, after every target.

set(CMAKE_PCH_PROLOGUE "")

set(varlo_precompiled_standard_headers
    <algorithm> <array> <atomic> <chrono> <cmath> <cstddef> <cstdint> <cstring> <deque> <expected> <filesystem>
    <fstream> <functional> <limits> <map> <memory> <mutex> <optional> <span> <string> <string_view> <thread>
    <utility> <variant> <vector> <fmt/format.h>)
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

# Our own headers that a unit includes directly ("folder/name.hpp", from the
# top of the tree), remembered across calls.
function(varlo_included_headers file out)
  string(MAKE_C_IDENTIFIER "${file}" name)
  get_property(known GLOBAL PROPERTY varlo_includes_${name} SET)
  if(known)
    get_property(headers GLOBAL PROPERTY varlo_includes_${name})
  else()
    set(headers "")
    if(EXISTS ${file})
      file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"[^\"]+\"")
      foreach(line ${lines})
        string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*\"([^\"]+)\".*$" "\\1" header "${line}")
        if(EXISTS ${PROJECT_SOURCE_DIR}/${header})
          list(APPEND headers ${header})
        endif()
      endforeach()
    endif()
    set_property(GLOBAL PROPERTY varlo_includes_${name} "${headers}")
  endif()
  set(${out} "${headers}" PARENT_SCOPE)
endfunction()

# Every header of ours that including `header` reads, itself first, and
# their bytes together: what a unit parses for that one line.
function(varlo_header_closure header out_headers out_bytes)
  string(MAKE_C_IDENTIFIER "${header}" name)
  get_property(known GLOBAL PROPERTY varlo_closure_${name} SET)
  if(known)
    get_property(closure GLOBAL PROPERTY varlo_closure_${name})
    get_property(bytes GLOBAL PROPERTY varlo_closure_bytes_${name})
    set(${out_headers} ${closure} PARENT_SCOPE)
    set(${out_bytes} ${bytes} PARENT_SCOPE)
    return()
  endif()
  set(closure ${header})
  set(queue ${header})
  set(bytes 0)
  while(queue)
    list(POP_FRONT queue next)
    file(SIZE ${PROJECT_SOURCE_DIR}/${next} size)
    math(EXPR bytes "${bytes} + ${size}")
    varlo_included_headers(${PROJECT_SOURCE_DIR}/${next} included)
    foreach(header ${included})
      if(NOT header IN_LIST closure)
        list(APPEND closure ${header})
        list(APPEND queue ${header})
      endif()
    endforeach()
  endwhile()
  set_property(GLOBAL PROPERTY varlo_closure_${name} "${closure}")
  set_property(GLOBAL PROPERTY varlo_closure_bytes_${name} ${bytes})
  set(${out_headers} ${closure} PARENT_SCOPE)
  set(${out_bytes} ${bytes} PARENT_SCOPE)
endfunction()

# The heavy headers of ours that a third or more of the target's units
# include directly (three at least): those whose own headers come to 100 kB
# or more, each left out when another one chosen already reads it. Decided
# from the sources as they stand at configure time; the chosen headers make
# the build configure again when they change, so a header moved or deleted
# never leaves a precompiled header that names it.
#
# A unit that reads none of them goes without the target's precompiled
# header: forcing a header on a unit that never asked for it can change what
# its names mean (a varlo::testing namespace hiding GoogleTest's ::testing).
# So the headers are chosen only where at most a quarter of the units go
# without.
# Targets that stay on the shared header: their units include the heavy
# header after one whose names it would shadow when forced first (the browser
# suite: the fixture's global browser_start ahead of the local backend's
# parameter of that name).
set(varlo_without_own_precompiled_headers browser_tests)

function(varlo_heavy_shared_headers target out)
  set(${out} "" PARENT_SCOPE)
  if(target IN_LIST varlo_without_own_precompiled_headers)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(folder ${target} SOURCE_DIR)
  list(FILTER sources INCLUDE REGEX "\\.cpp$")
  list(LENGTH sources units)
  if(units LESS 4)
    return()
  endif()
  set(candidates "")
  foreach(source ${sources})
    get_filename_component(source ${source} ABSOLUTE BASE_DIR ${folder})
    varlo_included_headers(${source} included)
    list(REMOVE_DUPLICATES included)
    foreach(header ${included})
      string(MAKE_C_IDENTIFIER "${header}" name)
      if(NOT DEFINED count_${name})
        set(count_${name} 0)
        list(APPEND candidates ${header})
      endif()
      math(EXPR count_${name} "${count_${name}} + 1")
    endforeach()
  endforeach()
  set(chosen "")
  set(covered "")
  foreach(header ${candidates})
    string(MAKE_C_IDENTIFIER "${header}" name)
    math(EXPR share "${count_${name}} * 3")
    if(count_${name} LESS 3 OR share LESS units)
      continue()
    endif()
    varlo_header_closure(${header} closure bytes)
    if(bytes LESS 100000)
      continue()
    endif()
    list(APPEND chosen ${header})
    list(REMOVE_AT closure 0)
    list(APPEND covered ${closure})
  endforeach()
  set(headers "")
  set(kept "")
  foreach(header ${chosen})
    if(NOT header IN_LIST covered)
      list(APPEND kept ${header})
      list(APPEND headers "\"${header}\"")
      set_property(DIRECTORY ${PROJECT_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
                   ${PROJECT_SOURCE_DIR}/${header})
    endif()
  endforeach()
  if(NOT kept)
    return()
  endif()
  set(others "")
  foreach(source ${sources})
    get_filename_component(path ${source} ABSOLUTE BASE_DIR ${folder})
    varlo_included_headers(${path} included)
    set(reads OFF)
    foreach(header ${included})
      varlo_header_closure(${header} closure bytes)
      foreach(wanted ${kept})
        if(wanted IN_LIST closure)
          set(reads ON)
          break()
        endif()
      endforeach()
      if(reads)
        break()
      endif()
    endforeach()
    if(NOT reads)
      list(APPEND others ${path})
    endif()
  endforeach()
  list(LENGTH others other_units)
  math(EXPR other_share "${other_units} * 4")
  if(other_share GREATER units)
    return()
  endif()
  foreach(path ${others})
    set_source_files_properties(${path} TARGET_DIRECTORY ${target} PROPERTIES SKIP_PRECOMPILE_HEADERS ON)
  endforeach()
  set(${out} "${headers}" PARENT_SCOPE)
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
    # Every target starts with the options of add_compile_options; the
    # options it adds (the suites' optimisation level, the movement tests at
    # -O0) join the key, and the group's header is built with them.
    get_target_property(target_options ${target} COMPILE_OPTIONS)
    if(NOT target_options)
      set(target_options "")
    endif()
    list(LENGTH sources units)
    list(LENGTH common_options common_count)
    list(LENGTH target_options target_count)
    set(own_options "")
    set(shared_start "")
    if(target_count GREATER_EQUAL common_count)
      list(SUBLIST target_options 0 ${common_count} shared_start)
    endif()
    if(target_count GREATER common_count)
      list(SUBLIST target_options ${common_count} -1 own_options)
    endif()
    # A target with heavy headers of its own (or options that do not
    # extend the common ones) builds a header of its own.
    varlo_heavy_shared_headers(${target} own_headers)
    if(own_headers OR NOT shared_start STREQUAL common_options)
      if(units GREATER_EQUAL 4)
        target_precompile_headers(${target} PRIVATE ${headers} ${own_headers})
        target_compile_options(${target} PRIVATE ${varlo_precompiled_header_options})
      endif()
      continue()
    endif()
    list(SORT key)
    list(JOIN key "_" group)
    string(APPEND group "${variant}")
    if(own_options)
      list(JOIN own_options "_" options_name)
      string(MAKE_C_IDENTIFIER "${options_name}" options_name)
      string(REGEX REPLACE "_+" "_" options_name "${options_name}")
      string(REGEX REPLACE "^_|_$" "" options_name "${options_name}")
      string(APPEND group "_${options_name}")
    endif()
    if(NOT group IN_LIST groups)
      list(APPEND groups ${group})
      set(units_${group} 0)
      set(members_${group} "")
      set(headers_${group} ${headers})
      set(options_${group} ${own_options})
      set(links_${group} ${extra_links})
      foreach(library ${libraries})
        string(MAKE_C_IDENTIFIER ${library} name)
        if(name IN_LIST key)
          list(APPEND links_${group} ${library})
        endif()
      endforeach()
    endif()
    math(EXPR units_${group} "${units_${group}} + ${units}")
    list(APPEND members_${group} ${target})
  endforeach()

  # A group's header pays off from a few units on; below that its targets
  # go without.
  foreach(group ${groups})
    if(units_${group} LESS 4)
      continue()
    endif()
    set(host varlo_precompiled_${group})
    set(host_source ${CMAKE_BINARY_DIR}/precompiled_headers/${group}.cpp)
    file(CONFIGURE OUTPUT ${host_source}
         CONTENT "// The unit that builds the precompiled header its group of targets shares.\n")
    add_library(${host} STATIC ${host_source})
    target_link_libraries(${host} PRIVATE ${links_${group}})
    target_compile_options(${host} PRIVATE ${options_${group}})
    target_precompile_headers(${host} PRIVATE ${headers_${group}})
    foreach(target ${members_${group}})
      set_property(TARGET ${target} PROPERTY PRECOMPILE_HEADERS_REUSE_FROM ${host})
      target_compile_options(${target} PRIVATE ${varlo_precompiled_header_options})
    endforeach()
  endforeach()
endfunction()
