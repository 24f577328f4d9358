# Tests of the alien's character on the scene engine, on virtual time.
grubble_add_qt_test(AlienPicturesTest AlienPicturesTest.cpp)
target_link_libraries(AlienPicturesTest PRIVATE grubble_alien)

grubble_add_qt_test(AlienSceneTest AlienSceneTest.cpp)
target_link_libraries(AlienSceneTest PRIVATE grubble_alien)

grubble_add_qt_test(SceneTickerTest SceneTickerTest.cpp)
target_link_libraries(SceneTickerTest PRIVATE grubble_alien_window)

# The window and the launch on their own X server with openbox; its main starts the server.
find_package(Qt6 REQUIRED COMPONENTS Test)
grubble_add_own_main_test(AlienWindowTest AlienWindowTest.cpp)
target_link_libraries(AlienWindowTest PRIVATE grubble_controller Qt6::Test PkgConfig::XCB)
target_compile_definitions(AlienWindowTest PRIVATE
    X11_TEST_WINDOW_PATH="$<TARGET_FILE:X11TestWindow>")
add_dependencies(AlienWindowTest X11TestWindow)

grubble_add_test(MoveTrackerTest MoveTrackerTest.cpp)
target_link_libraries(MoveTrackerTest PRIVATE grubble_alien_window)
