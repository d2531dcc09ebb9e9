# Our own targets build with every warning as an error; third-party headers come in as SYSTEM.
function(pn_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Werror)
  # GCC 12 reports -Wrestrict inside std::string concatenation at -O3 where no overlap can
  # happen (GCC bug 105329); keep the warning visible but not fatal there.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-error=restrict)
  endif()
endfunction()

# A library of ours: sources given, include root is src/.
function(pn_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  pn_warnings(${name})
endfunction()

# A GoogleTest executable registered with CTest. ALSO_RUN: pairs of an environment setting and a
# GoogleTest filter, of tests that check what a program started in that environment does; under
# the cross build they run once more, started so.
function(pn_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS;ALSO_RUN" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} pn_testsupport GTest::gtest GTest::gtest_main GTest::gmock)
  pn_warnings(${name})
  if(CMAKE_CROSSCOMPILING)
    # Under an emulator each start of a program costs about a second, and listing the tests
    # takes longer still, so each binary is one CTest test that runs all its cases in one start.
    # The emulator comes in front of the target by itself. The fixtures folder is given the way
    # a Windows program under Wine sees this machine's root: drive Z:. Windows takes its time
    # zone once, at a program's start (Wine from TZ, which no program can change for the ones
    # it starts): the tests run in UTC, and those that check Berlin's times once more there.
    # The user's language is taken at the start the same way, from LANG. Wine also writes the
    # language a program starts in into the prefix's registry, whose regional settings (the
    # decimal separator, the date's form) every running program reads, and which a program
    # started without a language of its own (LANG unset, C or POSIX) takes over. So each test
    # starts in C.UTF-8 (English), and a test started in another language runs alone.
    string(REPLACE "/" "\\" fixtures "Z:${PROJECT_SOURCE_DIR}/tests/fixtures")
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES
      ENVIRONMENT "PN_FIXTURES=${fixtures};TZ=UTC;LANG=C.UTF-8" TIMEOUT 900)
    while(ARG_ALSO_RUN)
      list(POP_FRONT ARG_ALSO_RUN setting filter)
      string(MAKE_C_IDENTIFIER "${setting}" suffix)
      add_test(NAME ${name}_${suffix} COMMAND ${name} --gtest_filter=${filter})
      if(setting MATCHES "^LANG=")
        set_tests_properties(${name}_${suffix} PROPERTIES
          ENVIRONMENT "PN_FIXTURES=${fixtures};TZ=UTC;${setting}" TIMEOUT 900 RUN_SERIAL TRUE)
      else()
        set_tests_properties(${name}_${suffix} PROPERTIES
          ENVIRONMENT "PN_FIXTURES=${fixtures};TZ=UTC;LANG=C.UTF-8;${setting}" TIMEOUT 900)
      endif()
    endwhile()
  else()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
      PROPERTIES ENVIRONMENT "PN_FIXTURES=${PROJECT_SOURCE_DIR}/tests/fixtures")
  endif()
endfunction()
