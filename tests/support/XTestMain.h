#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

#include "XvfbSession.h"

namespace grubble::testing {

// The body of main() for tests on an X server of their own: starts it (not when tests are only
// listed), points DISPLAY and Qt's xcb platform at it, runs `ready` with it, then runs the
// tests in a QApplication.
inline int runOnOwnXServer(int argc, char** argv, const XvfbSession::Options& options,
                           const std::function<void(XvfbSession&)>& ready = {}) {
    ::testing::InitGoogleTest(&argc, argv);
    if (GTEST_FLAG_GET(list_tests)) {
        return RUN_ALL_TESTS();  // test discovery needs no display
    }
    std::unique_ptr<XvfbSession> display;
    try {
        display = std::make_unique<XvfbSession>(options);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
        return 1;
    }
    setenv("DISPLAY", display->display().c_str(), 1);
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (ready) {
        ready(*display);
    }
    QApplication app(argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace grubble::testing
