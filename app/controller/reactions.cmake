# What the alien says after a feed, and feeding streaks.
add_library(grubble_reactions STATIC
    FeedStreakTracker.cpp
    ReactionEngine.cpp
)
target_include_directories(grubble_reactions PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(grubble_reactions PUBLIC grubble_store grubble_platform)
