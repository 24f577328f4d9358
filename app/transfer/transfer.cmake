# Import against the store: a file read, checked against the archive and stored in one go.
add_library(grubble_transfer STATIC
    Importer.cpp
)
target_include_directories(grubble_transfer PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(grubble_transfer PUBLIC grubble_transfer_readers grubble_transfer_writers
    grubble_store Qt6::Core)
