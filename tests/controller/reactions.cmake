# Tests: reactions against a real store, and feeding streaks.
grubble_add_test(FeedStreakTrackerTest FeedStreakTrackerTest.cpp)
target_link_libraries(FeedStreakTrackerTest PRIVATE grubble_reactions)

grubble_add_test(ReactionEngineTest ReactionEngineTest.cpp)
target_link_libraries(ReactionEngineTest PRIVATE grubble_reactions)
