# The import readers and the format sniffer: hand-written files as browsers and Grubble write
# them, and hostile ones.
foreach(test FormatSnifferTest BookmarkHtmlReaderTest LinkLinesReaderTest MarkdownReaderTest
        CsvReaderTest JsonGroupsReaderTest GrubbleJsonReaderTest BackupDatabaseReaderTest)
    grubble_add_test(${test} ${test}.cpp ReaderTesting.h)
    target_link_libraries(${test} PRIVATE grubble_transfer_readers)
    target_compile_definitions(${test} PRIVATE
        GRUBBLE_READER_FIXTURES="${CMAKE_CURRENT_SOURCE_DIR}/fixtures/readers")
endforeach()
