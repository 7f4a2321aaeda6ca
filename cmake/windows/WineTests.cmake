# Test programs of the cross build run under Wine (CMAKE_CROSSCOMPILING_EMULATOR). Their
# cases are listed when ctest starts rather than after each link, so building needs no
# Wine; and the first listing in a build folder also creates the Wine prefix and starts
# the server, which takes far longer than the 5 seconds a listing may take by default.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
get_property(qv_discovery_wrapped GLOBAL PROPERTY QV_GTEST_DISCOVERY_WRAPPED)
if(NOT qv_discovery_wrapped)
  set_property(GLOBAL PROPERTY QV_GTEST_DISCOVERY_WRAPPED TRUE)
  # The command it replaces stays callable as _gtest_discover_tests; an explicit
  # DISCOVERY_TIMEOUT of the caller comes later and wins.
  macro(gtest_discover_tests target)
    _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 300 ${ARGN})
  endmacro()
endif()
