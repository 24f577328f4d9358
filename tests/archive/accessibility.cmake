# The archive popover end to end through the accessibility tree: the real Grubble on an X server,
# session bus and accessibility bus of the test's own, read and driven over AT-SPI. Debian's own
# python3 has pyatspi; a python3 earlier on PATH may not. X11TestWindow (tests/platform) is the
# other application a click in closes the popover.
find_program(GRUBBLE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME ArchiveAccessibility
    COMMAND ${GRUBBLE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/archive_accessibility_test.py -v)
# A passing run takes 12 to 30 s; each check that fails waits 30 s before it says so. One of the
# longest: its cost has ctest start it first even before it has timings (a fresh clone), so it
# never runs on alone at the end.
set_tests_properties(ArchiveAccessibility PROPERTIES
    COST 28
    TIMEOUT 480
    LABELS "accessibility;x11"
    ENVIRONMENT
        "GRUBBLE_APP=$<TARGET_FILE:Grubble>;GRUBBLE_OTHER_WINDOW=$<TARGET_FILE:X11TestWindow>")
