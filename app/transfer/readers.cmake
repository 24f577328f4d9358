# Import readers: each turns one file of one format into an ImportBatch, writing nothing; the
# sniffer tells the format from the file's first bytes.
add_library(grubble_transfer_readers STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/BackupDatabaseReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/BookmarkHtmlReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/CsvReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/FormatSniffer.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/GrubbleJsonReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ImportReaders.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/JsonGroupsReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MarkdownReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LinkLinesReader.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ReaderText.cpp
)
target_include_directories(grubble_transfer_readers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# Qt Core for its headers only: the reasons are marked for translation where they are written.
target_link_libraries(grubble_transfer_readers PUBLIC grubble_store
    PRIVATE nlohmann_json::nlohmann_json Qt6::Core)
set_target_properties(grubble_transfer_readers PROPERTIES AUTOMOC OFF)  # no QObject here
