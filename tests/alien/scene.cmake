# Tests of the alien's scene engine and character, on virtual time.
grubble_add_test(SceneEngineTest SceneEngineTest.cpp)
target_link_libraries(SceneEngineTest PRIVATE grubble_alien)

grubble_add_qt_test(AlienPicturesTest AlienPicturesTest.cpp)
target_link_libraries(AlienPicturesTest PRIVATE grubble_alien)

grubble_add_qt_test(AlienSceneTest AlienSceneTest.cpp)
target_link_libraries(AlienSceneTest PRIVATE grubble_alien)
