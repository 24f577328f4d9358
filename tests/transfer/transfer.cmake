# Storing an import against a real archive file.
grubble_add_test(ImporterTest ImporterTest.cpp)
target_link_libraries(ImporterTest PRIVATE grubble_transfer)

# The real executable's commands, with no display, on a bus of the test's own.
grubble_add_test(CommandLineTest CommandLineTest.cpp)
target_link_libraries(CommandLineTest PRIVATE grubble_store)
target_compile_definitions(CommandLineTest PRIVATE GRUBBLE_APP="$<TARGET_FILE:Grubble>"
    GRUBBLE_VERSION="${PROJECT_VERSION}")
add_dependencies(CommandLineTest Grubble)

# Out through each writer and back in through the readers and the importer.
grubble_add_test(RoundTripTest RoundTripTest.cpp)
target_link_libraries(RoundTripTest PRIVATE grubble_transfer)
