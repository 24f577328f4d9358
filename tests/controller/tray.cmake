# The tray menu through a real StatusNotifierItem host: a watcher in Debian's own python3
# (python3-dbus) on a bus of the test's own, and the real Grubble on an X server of its own.
find_program(GRUBBLE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME TrayStatusNotifierItem
    COMMAND ${GRUBBLE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/tray_sni_test.py -v)
set_tests_properties(TrayStatusNotifierItem PROPERTIES
    TIMEOUT 240
    LABELS "x11;tray"
    ENVIRONMENT "GRUBBLE_APP=$<TARGET_FILE:Grubble>")
