/*
 * Checks how typed settings are read from a QSettings store: web addresses are tidied or refused,
 * and absent flags and texts give the fallback from the settings table. The first two tests clear
 * the store before filling it, since they share one. The last test touches no store and checks the
 * table itself.
 */
#include "platform/UserDefaults.h"

#include <gtest/gtest.h>

#include <QUrl>
#include <set>

namespace grubble {
namespace {

// QSettings cannot be copied; returning the temporary directly builds it in the caller's variable.
// Each call opens the same store.
QSettings settingsFile() {
    return QSettings(QStringLiteral("com.grubble"), QStringLiteral("Grubble"));
}

TEST(UserDefaultsTest, AWebSiteSettingReadsOnlyAsAWebSite) {
    struct Case {
        const char* stored;  // nullptr: nothing stored
        std::optional<QString> read;
    };
    // An absent value reads as the fallback, while a stored value that is refused reads as
    // nullopt, not as the fallback. Accepted addresses lose outer spaces and all trailing slashes
    // but keep their letter case and path.
    const Case cases[] = {
        {nullptr, QStringLiteral("https://grubble.app")},
        {"https://site.example/", QStringLiteral("https://site.example")},
        {"  http://127.0.0.1:8080//  ", QStringLiteral("http://127.0.0.1:8080")},
        {"HTTPS://Site.Example/base/", QStringLiteral("HTTPS://Site.Example/base")},
        {"file:///etc", std::nullopt},
        {"ftp://site.example", std::nullopt},
        {"javascript:alert(1)", std::nullopt},
        {"site.example", std::nullopt},
        {"https://", std::nullopt},
        {"https://site.example/?q=1", std::nullopt},
        {"https://site.example/#top", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored == nullptr ? "(nothing)" : c.stored);
        QSettings stored = settingsFile();
        // Without this, the previous case's address would still be stored when the next one runs.
        stored.clear();
        if (c.stored != nullptr) {
            stored.setValue(QStringLiteral("productSite"), QString::fromUtf8(c.stored));
        }
        EXPECT_EQ(readWebAddress(stored, settings::kProductSite), c.read);
    }
}

TEST(UserDefaultsTest, FlagsAndTextsFallBackWhenAbsent) {
    QSettings stored = settingsFile();
    stored.clear();
    EXPECT_FALSE(readFlag(stored, settings::kBridgeEverConnected));
    EXPECT_EQ(readText(stored, settings::kAnalyticsProjectKey), QStringLiteral("grubble-desktop"));
    writeFlag(stored, settings::kBridgeEverConnected, true);
    stored.setValue(QStringLiteral("analyticsProjectKey"), QStringLiteral("mine"));
    // Writes the pending changes out before the second object reads them.
    stored.sync();
    // Another reader of the file sees the same keys.
    const QSettings again = settingsFile();
    EXPECT_TRUE(readFlag(again, settings::kBridgeEverConnected));
    EXPECT_EQ(readText(again, settings::kAnalyticsProjectKey), QStringLiteral("mine"));
}

// The table itself: one entry per key, and fallbacks their own kind accepts.
TEST(UserDefaultsTest, EveryKeyIsListedOnceWithAFallbackOfItsKind) {
    std::set<std::string_view> names;
    for (const settings::Key& key : settings::kEveryKey) {
        SCOPED_TRACE(std::string(key.name));
        // insert() reports false in second when the name is already in the set, which is how a
        // duplicate key shows up.
        EXPECT_TRUE(names.insert(key.name).second);
        switch (key.kind) {
            case settings::Kind::flag:
                EXPECT_EQ(key.fallback, "false");
                break;
            case settings::Kind::webAddress:
                // A fallback has to pass the same kind of test as a site address, as it is handed
                // out when nothing is stored.
                EXPECT_TRUE(isWebSite(settingFallback(key)));
                break;
            case settings::Kind::text:
            case settings::Kind::point:
                break;
        }
    }
}

}  // namespace
}  // namespace grubble
