# The shell's parts without a window, for every build that has them (the Windows build
# includes this from webview2/).
add_executable(test_shell_units ${CMAKE_CURRENT_LIST_DIR}/shell_units_test.cpp ${CMAKE_CURRENT_LIST_DIR}/bridge_test.cpp)
target_include_directories(test_shell_units PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_shell_units PRIVATE qv_shell_base qv_page_assets GTest::gtest_main)
gtest_discover_tests(test_shell_units PROPERTIES LABELS unit TIMEOUT 120)

add_executable(test_single_instance ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.cpp)
target_include_directories(test_single_instance PRIVATE ${PROJECT_SOURCE_DIR}/tests)
target_link_libraries(test_single_instance PRIVATE qv_shell_base qv_platform_testing GTest::gtest_main)
gtest_discover_tests(test_single_instance PROPERTIES LABELS unit TIMEOUT 120)
