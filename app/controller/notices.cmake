# The floating notices above the alien: errors, hints, reaction bubbles and the pill.
add_library(grubble_notices STATIC
    NoticeBoard.cpp
)
target_include_directories(grubble_notices PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(grubble_notices PUBLIC grubble_platform grubble_platform_desktop Qt6::Gui)
