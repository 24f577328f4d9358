# Tests of the full-screen watcher: a window list of our own making, on virtual time.
grubble_add_test(FullScreenWatcherTest FullScreenWatcherTest.cpp)
target_link_libraries(FullScreenWatcherTest PRIVATE grubble_fullscreen)
