# Favicons for the archive rows: the icon cache and its Qt Quick image provider.
add_library(grubble_favicons STATIC
    ${CMAKE_CURRENT_LIST_DIR}/FaviconCache.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FaviconImageProvider.cpp
)
target_include_directories(grubble_favicons PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(grubble_favicons PUBLIC Qt6::Network Qt6::Quick Qt6::Gui)
