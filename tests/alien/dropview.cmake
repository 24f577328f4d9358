# Tests of the alien's drop target: real drag events on the offscreen platform.
grubble_add_qt_test(AlienDropViewTest AlienDropViewTest.cpp)
target_link_libraries(AlienDropViewTest PRIVATE grubble_dropview)
