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
set(varlo_thread_suites platform_tests common_tests backend_tests varlo_ds_tests e2e_tests)

# One test program per test folder: every .cpp in it, linked with the given
# libraries, each case registered with CTest.
function(varlo_test_suite name)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARGN} GTest::gtest GTest::gtest_main GTest::gmock)
  set(properties ENVIRONMENT "VARLO_TEST_DATA=${VARLO_TEST_DATA}")
  if(name IN_LIST varlo_thread_suites)
    list(APPEND properties LABELS threads)
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()
