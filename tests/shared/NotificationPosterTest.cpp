/*
 * Posts notifications on a private session bus and reads them back through a listener, then posts
 * with no bus to reach.
 */
#include "shared/NotificationPoster.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "BusListener.h"
#include "TempDir.h"

namespace grubble {
namespace {

TEST(NotificationPosterTest, PostsNameAndObjectOnTheSessionBus) {
    testing::TempDir temp;
    testing::PrivateBus bus(temp.path());
    // The listener is set up before anything is posted, since a bus does not keep signals for late
    // subscribers.
    testing::BusListener listener(bus.address());
    setenv("DBUS_SESSION_BUS_ADDRESS", bus.address().c_str(), 1);

    NotificationPoster poster;
    poster.post("com.grubble.didFeedTab");
    poster.post("com.grubble.didFeedBatch", "5");
    poster.post("com.grubble.tabClosedFromWindow", R"({"windowId":3,"remainingTitles":["ü"]})");

    // Arrival order is checked too, and a post without an object is read as an empty one.
    EXPECT_EQ(listener.next(), (testing::Posted{"com.grubble.didFeedTab", ""}));
    EXPECT_EQ(listener.next(), (testing::Posted{"com.grubble.didFeedBatch", "5"}));
    EXPECT_EQ(listener.next(), (testing::Posted{"com.grubble.tabClosedFromWindow",
                                                R"({"windowId":3,"remainingTitles":["ü"]})"}));
}

TEST(NotificationPosterTest, WithoutABusPostingDoesNothing) {
    testing::TempDir temp;
    setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + (temp.path() / "none").string()).c_str(), 1);
    // Removes the other place where a session bus socket is commonly looked for.
    unsetenv("XDG_RUNTIME_DIR");
    NotificationPoster poster;
    poster.post("com.grubble.didFeedTab");
    poster.post("com.grubble.didFeedTab", "again");
    SUCCEED();
}

}  // namespace
}  // namespace grubble
