# Usage analytics: the wrapper the app records events through, and its own small HTTP client.
add_library(grubble_analytics STATIC
    Analytics.cpp
    AnalyticsClient.cpp
)
target_include_directories(grubble_analytics PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(grubble_analytics PUBLIC grubble_platform Qt6::Core Qt6::Network)
