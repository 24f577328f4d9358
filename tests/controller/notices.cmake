# Tests: notices, on the offscreen platform and virtual time.
grubble_add_qt_test(NoticeBoardTest NoticeBoardTest.cpp)
target_link_libraries(NoticeBoardTest PRIVATE grubble_notices)

# What the notices look like on their own X server, with and without a compositor; its main
# starts the server.
grubble_add_own_main_test(NoticeWindowTest NoticeWindowTest.cpp)
target_link_libraries(NoticeWindowTest PRIVATE grubble_notices Qt6::Widgets PkgConfig::XCB)
