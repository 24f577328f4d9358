# One Grubble per session: the real app twice on an X server and a session bus of the test's own.
find_program(GRUBBLE_SYSTEM_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
add_test(NAME SingleInstance
    COMMAND ${GRUBBLE_SYSTEM_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/single_instance_test.py -v)
set_tests_properties(SingleInstance PROPERTIES
    TIMEOUT 180
    LABELS "x11"
    ENVIRONMENT "GRUBBLE_APP=$<TARGET_FILE:Grubble>")
