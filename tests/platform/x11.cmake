# Tests of the X11 window list: a private X server with openbox, windows of another process
# (X11TestWindow), and the test's own Qt windows on the xcb platform. The test's main starts the
# server before the QApplication, so it is not a grubble_add_qt_test.
add_executable(X11TestWindow tools/X11TestWindow.cpp)
target_link_libraries(X11TestWindow PRIVATE PkgConfig::XCB)

add_executable(X11WindowListTest X11WindowListTest.cpp)
target_link_libraries(X11WindowListTest PRIVATE
    grubble_test_support grubble_platform_x11 grubble_fullscreen GTest::gtest Qt6::Widgets
    PkgConfig::XCB)
target_compile_definitions(X11WindowListTest PRIVATE
    X11_TEST_WINDOW_PATH="$<TARGET_FILE:X11TestWindow>")
add_dependencies(X11WindowListTest X11TestWindow)
gtest_discover_tests(X11WindowListTest DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)
