# hd_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>])
# One test executable, registered with CTest as one test, run offscreen.
function(hd_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} hd_test_support GTest::gtest GTest::gmock)
  # Test code needs no optimisation; compiling it plainly halves the build.
  target_compile_options(${name} PRIVATE -O0)
  # Fixtures committed with the sources are found from here, never from
  # __FILE__, which a compiler cache may make relative.
  target_compile_definitions(${name} PRIVATE HUBDESK_SOURCE_ROOT="${PROJECT_SOURCE_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  if(HUBDESK_SANITIZE)
    math(EXPR T_TIMEOUT "${T_TIMEOUT} * 3")
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()
