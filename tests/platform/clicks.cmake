# The global click monitor against a private X server with openbox: xdotool clicks on the bare
# desktop, in a window of another process (X11TestWindow, from x11.cmake) and in the test's own
# Qt window. The test's main starts the server before the QApplication.
grubble_add_own_main_test(XInputClickMonitorTest XInputClickMonitorTest.cpp)
target_link_libraries(XInputClickMonitorTest PRIVATE grubble_platform_clicks Qt6::Widgets
    PkgConfig::XCB)
target_compile_definitions(XInputClickMonitorTest PRIVATE
    X11_TEST_WINDOW_PATH="$<TARGET_FILE:X11TestWindow>")
add_dependencies(XInputClickMonitorTest X11TestWindow)
