# Export: the formats' names, the day grouping, each writer over a real archive, the database
# source and the exporter's files.
foreach(test ExportFormatsTest DayGrouperTest BookmarkHtmlWriterTest MarkdownWriterTest
        LinkLinesWriterTest CsvWriterTest GrubbleJsonWriterTest DatabaseExportSourceTest
        ExporterTest)
    grubble_add_test(${test} ${CMAKE_CURRENT_SOURCE_DIR}/${test}.cpp
        ${CMAKE_CURRENT_SOURCE_DIR}/ExportFixture.h)
    target_link_libraries(${test} PRIVATE grubble_transfer_writers nlohmann_json::nlohmann_json
        SQLite::SQLite3)
endforeach()
