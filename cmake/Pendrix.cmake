# pendrix_library(<name> QT <Qt modules...> [DEPENDS <targets...>]
#                 [LIBS <extra link items...>] [TEST_LIBS <items...>]
#                 [SOURCES <files...> [TESTS <files...>]] [EXCLUDE <files...>])
#
# Builds every .cpp/.h/.qrc below the calling folder (tests/ and folders with
# their own CMakeLists.txt excluded) into the static library <name>, linking
# exactly the Qt modules named after QT. When the folder has tests/, every
# .cpp in it becomes the test program <name>_tests, registered with CTest test
# by test. A library without Widgets gets the headless test main (a
# QCoreApplication); one with Widgets the widget test main (a QApplication).
# The .cpp files of tests/headless/ become <name>_headless_tests, which runs
# under the headless test main whatever the library links (for a driver whose
# device path must work without any widget). SERVER_TESTS: its tests need the
# PostgreSQL server of the test run (testing/pg-server.sh, a CTest fixture).
#
# Two libraries may share a folder: the one named with SOURCES (files relative
# to the folder) is built from exactly those, and its TESTS (files relative to
# the folder) become <name>_tests under the headless test main; the folder's
# other library names both under EXCLUDE and builds from the rest, its tests
# from the rest of tests/ (the finish services and the finish windows).
# pendrix_test_program(<target> <library> <test main> SOURCES <files...>
#                      [TEST_LIBS <items...>] [PROPERTIES <CTest properties...>])
# A GoogleTest program of a library's tests, registered with CTest test by
# test (two minutes each, five with the test server, plus the properties
# given; in a sanitizer build six minutes each, labelled with the program's
# name).
function(pendrix_test_program target library testmain)
  cmake_parse_arguments(ARG "" "" "SOURCES;TEST_LIBS;PROPERTIES" ${ARGN})
  add_executable(${target} ${ARG_SOURCES})
  target_link_libraries(${target} PRIVATE ${library} ${testmain} ${ARG_TEST_LIBS})
  # The test cases themselves are not optimized: they only drive the
  # libraries (which are), and unoptimized they build in well over a third
  # less time.
  target_compile_options(${target} PRIVATE -Wall -Wextra -O0)
  target_compile_definitions(${target} PRIVATE
    PENDRIX_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    PENDRIX_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/../shared/fixtures")
  set(sanitizer)
  set(timeout 120)
  # Tests on a server of their own stall it, silence it or stop it for up to
  # a minute and wait for what follows; with the others beside them on a
  # busy machine they need more.
  if("pgserver" IN_LIST ARG_PROPERTIES)
    set(timeout 300)
  endif()
  if(PENDRIX_SANITIZER_TREE)
    set(sanitizer LABELS ${target})
    set(timeout 360)
  endif()
  gtest_discover_tests(${target}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${timeout} ${sanitizer} ${ARG_PROPERTIES})
endfunction()

function(pendrix_library name)
  cmake_parse_arguments(ARG "SERVER_TESTS" "" "QT;DEPENDS;LIBS;TEST_LIBS;SOURCES;TESTS;EXCLUDE" ${ARGN})
  if(NOT ARG_QT)
    message(FATAL_ERROR "pendrix_library(${name}): name its Qt modules with QT")
  endif()
  if(ARG_SOURCES)
    set(sources)
    foreach(source ${ARG_SOURCES})
      if(NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${source})
        message(FATAL_ERROR "pendrix_library(${name}): no source ${source}")
      endif()
      list(APPEND sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endforeach()
  else()
    file(GLOB_RECURSE sources CONFIGURE_DEPENDS
         ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h
         ${CMAKE_CURRENT_SOURCE_DIR}/*.qrc)
    # Tests are told by the path inside the library's folder: the checkout
    # itself may lie below a folder called tests.
    set(kept)
    foreach(source ${sources})
      file(RELATIVE_PATH inside ${CMAKE_CURRENT_SOURCE_DIR} ${source})
      if(NOT inside MATCHES "(^|/)tests/")
        list(APPEND kept ${source})
      endif()
    endforeach()
    set(sources ${kept})
    # A subfolder with its own CMakeLists.txt is a library of its own.
    file(GLOB_RECURSE sublists ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
    foreach(sublist ${sublists})
      get_filename_component(subdir ${sublist} DIRECTORY)
      list(FILTER sources EXCLUDE REGEX "^${subdir}/")
    endforeach()
    foreach(source ${ARG_EXCLUDE})
      list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${source})
    endforeach()
  endif()
  set(qt_targets)
  foreach(module ${ARG_QT})
    list(APPEND qt_targets Qt6::${module})
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} ${ARG_LIBS} ${qt_targets})
  target_compile_options(${name} PRIVATE -Wall -Wextra)

  set(fixture "")
  if(ARG_SERVER_TESTS)
    set(fixture FIXTURES_REQUIRED pgserver)
  endif()
  if(ARG_SOURCES)
    if(ARG_TESTS)
      list(TRANSFORM ARG_TESTS PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
      pendrix_test_program(${name}_tests ${name} pendrix_testmain_core
                           SOURCES ${ARG_TESTS} TEST_LIBS ${ARG_TEST_LIBS} PROPERTIES ${fixture})
    endif()
    return()
  endif()
  file(GLOB_RECURSE tests CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.h
       ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.qrc)
  foreach(source ${ARG_EXCLUDE})
    list(REMOVE_ITEM tests ${CMAKE_CURRENT_SOURCE_DIR}/${source})
  endforeach()
  set(headless ${tests})
  list(FILTER tests EXCLUDE REGEX "/tests/headless/")
  list(FILTER headless INCLUDE REGEX "/tests/headless/")
  if(tests)
    if("Widgets" IN_LIST ARG_QT)
      set(testmain pendrix_testmain)
    else()
      set(testmain pendrix_testmain_core)
    endif()
    pendrix_test_program(${name}_tests ${name} ${testmain} SOURCES ${tests} TEST_LIBS ${ARG_TEST_LIBS}
                         PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen" ${fixture})
  endif()
  if(headless)
    pendrix_test_program(${name}_headless_tests ${name} pendrix_testmain_core
                         SOURCES ${headless} TEST_LIBS ${ARG_TEST_LIBS} PROPERTIES ${fixture})
  endif()
endfunction()

# Collects into <out> every target reachable from <target> through its link
# libraries (direct and interface), <target> included.
function(pendrix_collect_links target out)
  set(seen ${${out}})
  if(NOT TARGET ${target} OR ${target} IN_LIST seen)
    set(${out} ${seen} PARENT_SCOPE)
    return()
  endif()
  list(APPEND seen ${target})
  get_target_property(type ${target} TYPE)
  set(links)
  if(NOT type STREQUAL "INTERFACE_LIBRARY")
    get_target_property(direct ${target} LINK_LIBRARIES)
    if(direct)
      list(APPEND links ${direct})
    endif()
  endif()
  get_target_property(iface ${target} INTERFACE_LINK_LIBRARIES)
  if(iface)
    list(APPEND links ${iface})
  endif()
  foreach(link ${links})
    # Generator expressions such as $<LINK_ONLY:x> name a target inside.
    string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
    if(TARGET ${link})
      pendrix_collect_links(${link} seen)
    endif()
  endforeach()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Stops the configuration when one of <targets> reaches a Qt module it must
# not link (the headless libraries and their test programs).
function(pendrix_forbid_qt_modules)
  cmake_parse_arguments(ARG "" "" "TARGETS;MODULES" ${ARGN})
  foreach(target ${ARG_TARGETS})
    if(NOT TARGET ${target})
      continue()
    endif()
    set(reached)
    pendrix_collect_links(${target} reached)
    foreach(module ${ARG_MODULES})
      if(Qt6::${module} IN_LIST reached)
        message(FATAL_ERROR "${target} links Qt6::${module}, which it must not: "
                            "widget code belongs to controls/, platform/widgets/ or deviceviews/")
      endif()
    endforeach()
  endforeach()
endfunction()
