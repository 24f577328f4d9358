# Export: one writer per format behind ExportWriter, the day and session grouping they share,
# the database as their source, and what runs an export into a file or standard output.
add_library(grubble_transfer_writers STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/BookmarkHtmlWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/CsvWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DatabaseExportSource.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/DayGrouper.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/Exporter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ExportFormats.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/ExportWriters.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/GrubbleJsonWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/MarkdownWriter.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/LinkLinesWriter.cpp
)
target_include_directories(grubble_transfer_writers PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
# The archive's medium dates, so a day reads the same in an export as in the app.
target_link_libraries(grubble_transfer_writers PUBLIC grubble_store Qt6::Core
    PRIVATE grubble_archive nlohmann_json::nlohmann_json)
