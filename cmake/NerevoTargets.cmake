# Helpers shared by every folder: one static library per source folder, one test program per
# test folder. Folders are picked up by the presence of their CMakeLists.txt.

# nerevo_add_subdirectories(<folder>): a relative folder is taken from the current source folder.
function(nerevo_add_subdirectories parent)
  get_filename_component(parent ${parent} ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${parent}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# nerevo_library(<name> [QT] [LINK <targets...>])
# Builds nerevo_<name> from the .cpp files of the current folder; QT turns on moc.
function(nerevo_library name)
  cmake_parse_arguments(ARG "QT" "" "LINK" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  add_library(nerevo_${name} STATIC ${sources} ${headers})
  target_include_directories(nerevo_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(nerevo_${name} PUBLIC ${ARG_LINK})
  if(ARG_QT)
    set_target_properties(nerevo_${name} PROPERTIES AUTOMOC ON)
  endif()
endfunction()

# nerevo_test(<area> [QT] [LINK <targets...>] [LABELS <labels...>])
# Builds nerevo_<area>_tests from the .cpp files of the current folder and registers each case,
# which then runs as a process of its own, in folders of its own (tests/support/OwnFolders.cpp).
function(nerevo_test area)
  cmake_parse_arguments(ARG "QT" "" "LINK;LABELS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(nerevo_${area}_tests ${sources} ${PROJECT_SOURCE_DIR}/tests/support/OwnFolders.cpp)
  target_link_libraries(nerevo_${area}_tests PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(nerevo_${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(ARG_QT)
    set_target_properties(nerevo_${area}_tests PROPERTIES AUTOMOC ON)
  endif()
  gtest_discover_tests(nerevo_${area}_tests
    DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS "${area};${ARG_LABELS}" TIMEOUT 300
    ENVIRONMENT "NEREVO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# nerevo_service_test(<area> <service> [LINK <targets...>] [ARGS <args...>])
# A test program that needs a real system service (scripts/with-test-service.sh: keyring, lan):
# it runs whole, as the one test <area>.<service>, next to a service started for it alone. Where
# the service cannot be set up the script says why and the test counts as skipped.
function(nerevo_service_test area service)
  cmake_parse_arguments(ARG "" "" "LINK;ARGS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(nerevo_${area}_tests ${sources})
  target_link_libraries(nerevo_${area}_tests PRIVATE ${ARG_LINK} GTest::gtest GTest::gmock GTest::gtest_main)
  target_include_directories(nerevo_${area}_tests PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  add_test(NAME ${area}.${service}
    COMMAND ${PROJECT_SOURCE_DIR}/scripts/with-test-service.sh ${service} --
      $<TARGET_FILE:nerevo_${area}_tests> ${ARG_ARGS})
  set_tests_properties(${area}.${service} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300
    LABELS "${area};service" ENVIRONMENT "NEREVO_TEST_DATA=${PROJECT_SOURCE_DIR}/tests/data")
endfunction()

# nerevo_test_application(<name> <sources...>)
# A Qt Widgets program the tests start as another application would be. It is built wherever
# Qt is, the sanitized tree (which has no Qt layers) included, there without the sanitizers;
# nothing is built where Qt is missing.
function(nerevo_test_application name)
  if(NOT NEREVO_WITH_QT)
    find_package(Qt6 QUIET COMPONENTS Widgets)
  endif()
  if(NOT Qt6Widgets_FOUND)
    return()
  endif()
  add_executable(${name} ${ARGN})
  target_link_libraries(${name} PRIVATE Qt6::Widgets)
  if(NEREVO_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all)
    target_link_options(${name} PRIVATE -fno-sanitize=all)
  endif()
endfunction()
