# Tests of the controller's own pieces: the notifications' objects, the host manifest, the
# command file (read back by the bridge's relay), and the feed handlers of a launched app.
grubble_add_test(ControllerTests
    FeedPayloadsTest.cpp
    NativeMessagingManifestTest.cpp
    OutboundCommandsTest.cpp
)
target_link_libraries(ControllerTests PRIVATE grubble_controller_io grubble_bridge)

# The launched app on the offscreen platform; its main makes the private bus and the folders.
find_package(Qt6 REQUIRED COMPONENTS Test)
grubble_add_own_main_test(AppDelegateTest AppDelegateTest.cpp)
target_link_libraries(AppDelegateTest PRIVATE grubble_controller grubble_translations Qt6::Test
    nlohmann_json::nlohmann_json)
include(${CMAKE_CURRENT_SOURCE_DIR}/tray.cmake)
include(${CMAKE_CURRENT_SOURCE_DIR}/single_instance.cmake)

# The trash's purge and the daily backup on a virtual clock, over a real store.
grubble_add_qt_test(ControllerQtTests ArchiveUpkeepTest.cpp)
target_link_libraries(ControllerQtTests PRIVATE grubble_upkeep Qt6::Test)
