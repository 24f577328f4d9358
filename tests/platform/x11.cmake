# Tests of the X11 window list: a private X server with openbox, windows of another process
# (X11TestWindow), and the test's own Qt windows on the xcb platform. The test's main starts the
# server before the QApplication, so it has a main of its own.
add_executable(X11TestWindow tools/X11TestWindow.cpp)
target_link_libraries(X11TestWindow PRIVATE PkgConfig::XCB)

grubble_add_own_main_test(X11WindowListTest X11WindowListTest.cpp)
target_link_libraries(X11WindowListTest PRIVATE grubble_platform_x11 grubble_fullscreen
    Qt6::Widgets PkgConfig::XCB)
target_compile_definitions(X11WindowListTest PRIVATE
    X11_TEST_WINDOW_PATH="$<TARGET_FILE:X11TestWindow>")
add_dependencies(X11WindowListTest X11TestWindow)
