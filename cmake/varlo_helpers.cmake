# One static library per module folder: every .cpp directly in the folder.
# The dependencies follow; without a PUBLIC or PRIVATE keyword they are
# PUBLIC (the module's headers expose them).
function(varlo_module name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  if(ARGN)
    list(GET ARGN 0 first)
    if(first STREQUAL "PUBLIC" OR first STREQUAL "PRIVATE")
      target_link_libraries(${name} ${ARGN})
    else()
      target_link_libraries(${name} PUBLIC ${ARGN})
    endif()
  endif()
endfunction()

# The suites that run threads or whole processes: their cases carry the
# label "threads", which the ThreadSanitizer run selects.
set(varlo_thread_suites platform_tests common_tests net_tests world_tests sim_tests backend_tests varlo_ds_tests account_tests launcher_backend_tests server_process_tests server_app_tests browser_tests e2e_tests)

# A library of test harnesses: the bodies of what several test files share,
# compiled once instead of in every file that includes the header. Its
# sources may sit in a suite's folder; that suite links the library rather
# than compiling them again.
function(varlo_test_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;LINK")
  add_library(${name} STATIC ${arg_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${arg_LINK})
  target_compile_options(${name} PRIVATE ${varlo_test_debug_options})
  foreach(source ${arg_SOURCES})
    get_filename_component(source ${source} ABSOLUTE)
    set_property(GLOBAL APPEND PROPERTY varlo_test_library_sources ${source})
  endforeach()
endfunction()

# The suites' own units are compiled at -O1 in the optimised builds: the
# code they test is in the libraries, built as the programs are, and -O2's
# extra passes over the many expanded test macros were a quarter of each
# unit's time. Floats give the same bits at every level (no contraction, no
# fast-math), as the movement tests at -O0 show. Test code carries line
# tables only (-g1): a backtrace still names file and line, and full debug
# information for those macros was another third of a unit's time.
set(varlo_test_debug_options $<$<CONFIG:Release,RelWithDebInfo>:-g1>)
set(varlo_test_suite_options $<$<CONFIG:Release,RelWithDebInfo>:-O1> ${varlo_test_debug_options})

# One test program per test folder: every .cpp in it that no test library
# holds, linked with the given libraries, each case registered with CTest.
function(varlo_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(library_sources GLOBAL PROPERTY varlo_test_library_sources)
  if(library_sources)
    list(REMOVE_ITEM sources ${library_sources})
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  target_compile_options(${name} PRIVATE ${varlo_test_suite_options})
  set(properties ENVIRONMENT "VARLO_TEST_DATA=${VARLO_TEST_DATA}")
  if(name IN_LIST varlo_thread_suites)
    list(APPEND properties LABELS threads)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
