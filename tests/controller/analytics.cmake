# Tests: analytics against a local HTTP server, settings in a home of the run's own.
grubble_add_qt_home_test(AnalyticsTest AnalyticsTest.cpp LocalHttpServer.h)
target_link_libraries(AnalyticsTest PRIVATE grubble_analytics Qt6::Network)
