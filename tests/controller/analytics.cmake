# Tests: analytics against a local HTTP server, settings in a temp config home set up by the
# test's own main before anything reads them.
add_executable(AnalyticsTest AnalyticsTest.cpp LocalHttpServer.h)
target_link_libraries(AnalyticsTest PRIVATE grubble_analytics grubble_test_support GTest::gtest
    Qt6::Network)
gtest_discover_tests(AnalyticsTest DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
