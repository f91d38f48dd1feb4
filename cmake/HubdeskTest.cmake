# hd_test_executable(<name> SOURCES <files...> [LIBS <targets...>])
# A test executable with the settings every test program has.
function(hd_test_executable name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} hd_test_support GTest::gtest GTest::gmock)
  # Test code needs no optimisation; compiling it plainly halves the build.
  target_compile_options(${name} PRIVATE -O0)
endfunction()

# hd_register_test(<test name> <timeout or empty> <command...>)
# One CTest test, run offscreen; 120 s unless told, five times that under
# the sanitizers (the sanitized windows run several times slower, more on a
# loaded machine).
function(hd_register_test name timeout)
  if(NOT timeout)
    set(timeout 120)
  endif()
  if(HUBDESK_SANITIZE)
    math(EXPR timeout "${timeout} * 5")
  endif()
  add_test(NAME ${name} COMMAND ${ARGN})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${timeout}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8")
endfunction()

# hd_add_gtest(<name> SOURCES <files...> [LIBS <targets...>] [TIMEOUT <s>])
# One test executable, registered with CTest as one test, run offscreen.
function(hd_add_gtest name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  hd_test_executable(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  hd_register_test(${name} "${T_TIMEOUT}" ${name} --gtest_brief=1)
endfunction()

# hd_add_gtest_folder(<name> PREFIX <p> SOURCES <test files...> [LIBS <targets...>] [TIMEOUT <s>])
# The tests of one folder linked into one executable <name>, so an edit of
# what they test relinks one program, not one per file, and a folder costs
# the disk of one program (each would carry the whole library under test).
# CTest still runs each file on its own as <p>_<file>, in a process of its
# own, with a filter on the suites the file defines: a suite belongs to one
# file of the folder, and a file's helpers live in an anonymous namespace.
function(hd_add_gtest_folder name)
  cmake_parse_arguments(T "" "TIMEOUT;PREFIX" "SOURCES;LIBS" ${ARGN})
  hd_test_executable(${name} SOURCES ${T_SOURCES} LIBS ${T_LIBS})
  foreach(src ${T_SOURCES})
    get_filename_component(base ${src} NAME_WE)
    file(STRINGS ${src} lines REGEX "^(TEST|TEST_F|TEST_P)\\([A-Za-z0-9_]+,")
    set(suites)
    foreach(line ${lines})
      string(REGEX REPLACE "^TEST(_F|_P)?\\(([A-Za-z0-9_]+),.*" "\\2" suite "${line}")
      list(APPEND suites ${suite})
    endforeach()
    list(REMOVE_DUPLICATES suites)
    if(NOT suites)
      message(FATAL_ERROR "${src}: no TEST, TEST_F or TEST_P at the start of a line")
    endif()
    set(patterns)
    foreach(suite ${suites})
      if(DEFINED owner_${suite})
        message(FATAL_ERROR "${src}: suite ${suite} is also defined in ${owner_${suite}}")
      endif()
      set(owner_${suite} ${src})
      # A parameterised suite's tests are named <instantiation>/<suite>.<test>/<n>.
      list(APPEND patterns "${suite}.*" "*/${suite}.*")
    endforeach()
    list(JOIN patterns ":" filter)
    hd_register_test(${T_PREFIX}_${base} "${T_TIMEOUT}" ${name} --gtest_brief=1 --gtest_filter=${filter})
  endforeach()
endfunction()

# hd_unity_skip(): the sources listed in cmake/UnitySkip.cmake stay out of
# the batches, in every folder that makes a target of them.
function(hd_unity_skip)
  include(${PROJECT_SOURCE_DIR}/cmake/UnitySkip.cmake)
  list(TRANSFORM HUBDESK_UNITY_SKIP PREPEND ${PROJECT_SOURCE_DIR}/)
  set(dirs ${PROJECT_SOURCE_DIR})
  set(all)
  while(dirs)
    list(POP_FRONT dirs dir)
    list(APPEND all ${dir})
    get_property(subs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    list(APPEND dirs ${subs})
  endwhile()
  if(HUBDESK_UNITY_SKIP)
    set_source_files_properties(${HUBDESK_UNITY_SKIP} DIRECTORY ${all}
      PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()
