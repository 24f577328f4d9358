# Tests: the favicon cache against a local HTTP server, and its image provider in a QML engine.
grubble_add_qt_test(FaviconCacheTest
    ${CMAKE_CURRENT_LIST_DIR}/FaviconCacheTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FaviconHttpServer.h
)
target_link_libraries(FaviconCacheTest PRIVATE grubble_favicons Qt6::Network Qt6::Qml Qt6::Quick)
