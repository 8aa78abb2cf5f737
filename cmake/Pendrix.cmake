# pendrix_library(<name> [DEPENDS <targets...>] [LIBS <extra link items...>])
#
# Builds every .cpp/.h/.qrc below the calling folder (tests/ excluded) into the
# static library <name>. When the folder has tests/, every .cpp in it becomes
# the test program <name>_tests, registered with CTest test by test; the .cpp
# files of tests/headless/ become <name>_headless_tests, which runs under a
# plain QCoreApplication (testing/test_main_core.cpp).
function(pendrix_library name)
  cmake_parse_arguments(ARG "" "" "DEPENDS;LIBS;TEST_LIBS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
  list(FILTER sources EXCLUDE REGEX "/tests/")
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS}
    Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::SerialPort Qt6::PrintSupport Qt6::Network)
  target_compile_options(${name} PRIVATE -Wall -Wextra)

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.qrc)
  set(headless ${tests})
  list(FILTER tests EXCLUDE REGEX "/tests/headless/")
  list(FILTER headless INCLUDE REGEX "/tests/headless/")
  if(tests)
    add_executable(${name}_tests ${tests})
    target_link_libraries(${name}_tests PRIVATE ${name} pendrix_testmain ${ARG_TEST_LIBS})
    target_compile_definitions(${name}_tests PRIVATE
      PENDRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PENDRIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
    gtest_discover_tests(${name}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" TIMEOUT 120)
  endif()
  if(headless)
    add_executable(${name}_headless_tests ${headless})
    target_link_libraries(${name}_headless_tests PRIVATE ${name} pendrix_testmain_core ${ARG_TEST_LIBS})
    target_compile_definitions(${name}_headless_tests PRIVATE
      PENDRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
      PENDRIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
    gtest_discover_tests(${name}_headless_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 120)
  endif()
endfunction()
