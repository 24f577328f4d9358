# Tests of the alien's scene engine and character, on virtual time.
grubble_add_test(SceneEngineTest SceneEngineTest.cpp)
target_link_libraries(SceneEngineTest PRIVATE grubble_alien)
