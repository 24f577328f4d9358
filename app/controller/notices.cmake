# The floating notices above the alien: errors, hints, reaction bubbles and the pill, drawn with
# QPainter into small windows of their own.
add_library(grubble_notices STATIC
    EatWindowPillView.cpp
    NoticeBoard.cpp
    NoticeCard.cpp
    NoticeWindow.cpp
    ToastView.cpp
)
target_include_directories(grubble_notices PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(grubble_notices PUBLIC grubble_alien grubble_platform
    grubble_platform_desktop Qt6::Gui)
