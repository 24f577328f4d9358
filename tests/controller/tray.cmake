# The tray menu through a real StatusNotifierItem host (a watcher in Debian's own python3, with
# python3-dbus, on a bus of the test's own) and through a real XEmbed tray (trayer); the real
# Grubble on an X server of its own for each.
find_program(GRUBBLE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME TrayMenus
    COMMAND ${GRUBBLE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/tray_test.py -v)
set_tests_properties(TrayMenus PROPERTIES
    TIMEOUT 240
    LABELS "x11;tray"
    ENVIRONMENT "GRUBBLE_APP=$<TARGET_FILE:Grubble>")
