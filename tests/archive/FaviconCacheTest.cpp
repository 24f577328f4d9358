// The favicon cache against a real HTTP server on 127.0.0.1, with its disk copies in a temp
// dir, and its image provider through a real QML engine.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QThread>
#include <QtEndian>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "FaviconHttpServer.h"
#include "QtWait.h"
#include "TempDir.h"
#include "archive/FaviconCache.h"
#include "archive/FaviconImageProvider.h"

namespace grubble {
namespace {

using namespace std::chrono_literals;
using testing::eventually;
using testing::FaviconHttpServer;

// Encodes into memory: QBuffer writes straight into bytes, so the array can be returned without
// reading anything back. A failed write is recorded as a test failure but does not stop the
// caller, which then gets whatever was written so far, possibly nothing.
QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (!writer.write(image)) {
        ADD_FAILURE() << "cannot write " << format;
    }
    return bytes;
}

QImage filled(QSize size, QColor color = Qt::red) {
    // QImage leaves the pixels of a new image uninitialised, so the fill below is needed for a
    // test to compare colours.
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

QByteArray png(QSize size, QColor color = Qt::red) {
    return encoded(filled(size, color), "png");
}

// An ICO holding one PNG per side, in this order (as newer icons are made).
QByteArray pngIco(const QList<int>& sides) {
    // Entries and image data are gathered apart because each entry states where its image starts,
    // counted from the beginning of the file, and the images come after the whole directory.
    QByteArray directory;
    QByteArray images;
    // The format stores its numbers little-endian, so they are converted explicitly instead of
    // copying the host's byte order.
    const auto append16 = [](QByteArray& to, quint16 value) {
        char bytes[2];
        qToLittleEndian(value, bytes);
        to.append(bytes, 2);
    };
    const auto append32 = [](QByteArray& to, quint32 value) {
        char bytes[4];
        qToLittleEndian(value, bytes);
        to.append(bytes, 4);
    };
    append16(directory, 0);
    append16(directory, 1);
    append16(directory, static_cast<quint16>(sides.size()));
    // The header takes 6 bytes and each entry 16. With three sides the first image starts at 6 +
    // 16 * 3 = 54.
    const quint32 start = 6 + 16 * static_cast<quint32>(sides.size());
    for (int side : sides) {
        const QByteArray image = png(QSize(side, side));
        // Width and height have one byte each: 48 is stored as 48, while 256 & 0xff becomes 0.
        directory.append(static_cast<char>(side & 0xff));  // 0 means 256
        directory.append(static_cast<char>(side & 0xff));
        directory.append(2, '\0');
        append16(directory, 1);
        append16(directory, 32);
        append32(directory, static_cast<quint32>(image.size()));
        // Must be computed before this image is appended: images.size() is then the length of the
        // earlier images, which is this one's distance from start.
        append32(directory, start + static_cast<quint32>(images.size()));
        images += image;
    }
    return directory + images;
}

// One answer, as the callback saw it.
struct Answer {
    bool arrived = false;
    bool insideFetch = false;
    // Overwritten by the callback. The default matters only while no answer has arrived, and
    // fetched() returns before reading it in that case.
    bool onMainThread = true;
    QImage image;
};

// Fetches and runs the event loop until the answer arrives.
QImage fetched(FaviconCache& cache, const QString& url) {
    // Both states are shared with the callback rather than captured by reference: when the wait
    // gives up, this function returns and an answer may still come later.
    auto answer = std::make_shared<Answer>();
    // True exactly while fetch() is on the stack. A callback that runs before fetch() returns
    // copies true into insideFetch, which is reported further down.
    auto fetching = std::make_shared<bool>(true);
    cache.fetch(url, [answer, fetching](QImage image) {
        answer->insideFetch = *fetching;
        answer->onMainThread = QThread::currentThread() == qApp->thread();
        answer->arrived = true;
        answer->image = std::move(image);
    });
    *fetching = false;
    if (!eventually([&] { return answer->arrived; })) {
        // Cut to 80 characters because a data URL carries a whole image. The null image returned
        // next would satisfy a test that expects null, so the failure has to be recorded here.
        ADD_FAILURE() << "no answer for " << url.left(80).toStdString();
        return {};
    }
    EXPECT_FALSE(answer->insideFetch) << "answered inside fetch()";
    EXPECT_TRUE(answer->onMainThread);
    return answer->image;
}

// A table row's name for the test's name.
template <typename Case>
std::string nameOf(const ::testing::TestParamInfo<Case>& row) {
    // Googletest accepts only letters, digits and underscores in these names, and they must differ
    // within a suite; the name field of a row has to keep to that.
    return row.param.name;
}

// Gives each test its own server, temporary directory and cache. The cache directory is only named
// here, not created, so tests can check whether the cache made it.
class FaviconCacheTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test goes on without a
    // listening server.
    void SetUp() override { ASSERT_TRUE(server.listen()); }

    QString path(const char* name) const {
        return QString::fromStdString((dir.path() / name).string());
    }
    // A directory that does not exist also gives an empty list. Tests that must tell the two apart
    // ask for the directory itself.
    QStringList cachedFiles() const { return QDir(cacheDir).entryList(QDir::Files); }
    // A real icon on disk, which a refused URL or redirect could point at.
    QString writtenLocalPng() const {
        const QString file = path("local.png");
        QFile out(file);
        // The file is closed when out goes out of scope on return, so the caller finds the
        // complete PNG on disk.
        EXPECT_TRUE(out.open(QIODevice::WriteOnly) && out.write(png(QSize(16, 16))) > 0);
        return file;
    }

    // The order of these members matters: cacheDir is built by path(), which reads dir, and cache
    // is built from cacheDir. Destruction runs the other way, so the cache goes before the server
    // and the directory.
    testing::TempDir dir;
    const QString cacheDir = path("favicons");
    FaviconHttpServer server;
    FaviconCache cache{cacheDir};
};

// --- Served icons ----------------------------------------------------------------------------

TEST_F(FaviconCacheTest, FetchedIconIsKeptOnDiskAndOutlivesTheServer) {
    server.serve("/favicon.png", png(QSize(32, 32), Qt::green));
    const QString url = server.url(QStringLiteral("/favicon.png"));

    const QImage first = fetched(cache, url);
    ASSERT_EQ(first.size(), QSize(32, 32));
    // Checking a pixel as well as the size shows that the served picture came through, not merely
    // an image of the right shape.
    EXPECT_EQ(first.pixelColor(5, 5), QColor(Qt::green));
    // Named by the URL's hash, never by the URL.
    EXPECT_EQ(cachedFiles(), QStringList{FaviconCache::cacheFileName(url)});
    EXPECT_EQ(FaviconCache::cacheFileName(url).size(), 64);

    // The same cache answers from memory, a new one (a new launch) from disk.
    EXPECT_EQ(fetched(cache, url).size(), QSize(32, 32));
    // From here on the server cannot supply the icon, so the new cache can only succeed with the
    // copy on disk.
    server.close();
    FaviconCache relaunched(cacheDir);
    const QImage fromDisk = fetched(relaunched, url);
    EXPECT_EQ(fromDisk.size(), QSize(32, 32));
    EXPECT_EQ(fromDisk.pixelColor(5, 5), QColor(Qt::green));
    // Three fetches through two caches, one request: the second was answered from memory and the
    // third from disk.
    EXPECT_EQ(server.requestsFor("/favicon.png"), 1);
}

struct ServedCase {
    const char* name;
    // Tells the server how to answer /icon, the path the test asks for. It runs in the test body,
    // because the server does not exist yet when the table is built.
    std::function<void(FaviconHttpServer&)> setUp;
    QSize expected;
};

// Googletest finds this overload by argument type and uses it in its messages; without it a row
// would be printed as raw bytes.
void PrintTo(const ServedCase& row, std::ostream* out) {
    *out << row.name;
}

class ServedIconTest : public FaviconCacheTest, public ::testing::WithParamInterface<ServedCase> {};

TEST_P(ServedIconTest, DecodesAtMostSixtyFourPixels) {
    GetParam().setUp(server);
    const QImage image = fetched(cache, server.url(QStringLiteral("/icon")));
    // An image over 64 pixels is scaled to fit and keeps its proportions: 256×128 is divided by 4
    // and becomes 64×32. Smaller ones keep their size, as 16×16 does.
    EXPECT_EQ(image.size(), GetParam().expected);
    // One fetch leaves one file, also when a redirect made the server answer two requests for it.
    EXPECT_EQ(cachedFiles().size(), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Bodies, ServedIconTest,
    ::testing::Values(
        ServedCase{"ClassicIco",
                   [](auto& s) {
                       s.serve("/icon", encoded(filled(QSize(32, 32)), "ico"), "image/x-icon");
                   },
                   QSize(32, 32)},
        // The largest entry that fits, not the first.
        ServedCase{"IcoOfSeveralSizes",
                   [](auto& s) {
                       // Of 16, 48 and 256 the last is over 64, so 48 is the largest that fits. It
                       // is neither first nor last, so picking by position would give another
                       // size.
                       s.serve("/icon", pngIco({16, 48, 256}), "image/x-icon");
                   },
                   QSize(48, 48)},
        // None fits: the smallest, scaled down.
        ServedCase{"IcoOfLargeSizes",
                   [](auto& s) {
                       s.serve("/icon", pngIco({256, 128}), "image/x-icon");
                   },
                   QSize(64, 64)},
        ServedCase{"WidePngKeepsItsShape", [](auto& s) { s.serve("/icon", png(QSize(256, 128))); },
                   QSize(64, 32)},
        // What the server says it is does not matter; what it is does.
        ServedCase{
            "MislabelledBmp",
            [](auto& s) { s.serve("/icon", encoded(filled(QSize(16, 16)), "bmp"), "text/plain"); },
            QSize(16, 16)},
        ServedCase{"Redirected",
                   [](auto& s) {
                       // The page at /icon has no picture of its own; the 16×16 result can only
                       // come from the redirect's target.
                       s.redirect("/icon", "/elsewhere/favicon.png");
                       s.serve("/elsewhere/favicon.png", png(QSize(16, 16)));
                   },
                   QSize(16, 16)}),
    nameOf<ServedCase>);

// --- Failures --------------------------------------------------------------------------------

struct FailureCase {
    const char* name;
    // Given the server and a real PNG file on disk.
    std::function<void(FaviconHttpServer&, const QString& localPng)> setUp;
    // Rows that leave this out keep the cache's own default. The server that never answers is
    // given a short one, so that its row ends quickly.
    std::chrono::milliseconds timeout = FaviconCache::kDefaultTransferTimeout;
};

void PrintTo(const FailureCase& row, std::ostream* out) {
    *out << row.name;
}

class ServedFailureTest : public FaviconCacheTest,
                          public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ServedFailureTest, GivesNullCachesNothingOnDiskAndDoesNotAskAgain) {
    // Written for each row, though only the SVG and the file redirect use it. It lies outside the
    // cache directory and so does not count among the cached files.
    const QString localPng = writtenLocalPng();
    GetParam().setUp(server, localPng);
    // Has to be set before the fetch, so that the request about to start runs under it.
    cache.setTransferTimeout(GetParam().timeout);
    const QString url = server.url(QStringLiteral("/icon"));

    EXPECT_TRUE(fetched(cache, url).isNull());
    // The request did go out, so the null image is the result of the server's answer and not of a
    // URL refused beforehand.
    EXPECT_EQ(server.requestsFor("/icon"), 1);
    EXPECT_TRUE(cachedFiles().isEmpty());

    // Remembered for the rest of the run.
    EXPECT_TRUE(fetched(cache, url).isNull());
    // Still one request: the second null was given from the remembered failure, without going back
    // to the server.
    EXPECT_EQ(server.requestsFor("/icon"), 1);
}

// Just over the limit, and a real PNG: only the size check can refuse it.
QByteArray oversizePng() {
    QByteArray body = png(QSize(16, 16));
    // Padded with zeros to exactly one byte over the limit. They follow the PNG's end marker,
    // where a decoder has already stopped reading, so the picture itself stays valid.
    body.append(FaviconCache::kMaxBodyBytes + 1 - body.size(), '\0');
    return body;
}

INSTANTIATE_TEST_SUITE_P(
    Answers, ServedFailureTest,
    ::testing::Values(
        // An icon in the body does not make an error page a success.
        FailureCase{
            "NotFound",
            [](auto& s, auto&) { s.answer("/icon", {.status = 404, .body = png(QSize(16, 16))}); }},
        FailureCase{"ServerError",
                    [](auto& s, auto&) {
                        s.answer("/icon", {.status = 500, .contentType = "text/plain"});
                    }},
        FailureCase{"NotAnImage",
                    [](auto& s, auto&) {
                        // A successful status with a page as its body, as a site may send for any
                        // path; the failure has to come from decoding.
                        s.serve("/icon", "<!doctype html><title>Home</title>", "text/html");
                    }},
        // Not read: Qt's SVG reader would follow references to local files.
        FailureCase{"Svg",
                    [](auto& s, const QString& localPng) {
                        // The drawing refers to the real PNG written by the test, so a reader that
                        // followed the link would find something to load.
                        s.serve("/icon",
                                "<svg xmlns='http://www.w3.org/2000/svg' "
                                "xmlns:xlink='http://www.w3.org/1999/xlink' width='16' "
                                "height='16'><image width='16' height='16' xlink:href='" +
                                    localPng.toUtf8() + "'/></svg>",
                                "image/svg+xml");
                    }},
        FailureCase{"OversizeByLength", [](auto& s, auto&) { s.serve("/icon", oversizePng()); }},
        // No length announced: only what arrives can be counted.
        FailureCase{
            "OversizeChunked",
            [](auto& s, auto&) { s.answer("/icon", {.body = oversizePng(), .chunked = true}); }},
        // Had it been followed, the file would have decoded.
        FailureCase{"RedirectToFile",
                    [](auto& s, const QString& localPng) {
                        s.redirect("/icon", QUrl::fromLocalFile(localPng).toEncoded());
                    }},
        FailureCase{"NeverAnswers", [](auto& s, auto&) { s.silence("/icon"); }, 200ms}),
    nameOf<FailureCase>);

TEST_F(FaviconCacheTest, DamagedCopyOnDiskIsFetchedAgain) {
    const QByteArray body = png(QSize(16, 16));
    server.serve("/favicon.png", body);
    const QString url = server.url(QStringLiteral("/favicon.png"));
    // The cache has not fetched anything yet and so has not made its directory; the damaged file
    // needs it first.
    ASSERT_TRUE(QDir().mkpath(cacheDir));
    // Placed under the very name the cache looks up for this URL, so the fetch below meets the
    // damaged copy.
    QFile damaged(cacheDir + QLatin1Char('/') + FaviconCache::cacheFileName(url));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // Half of a PNG keeps a valid signature, so the damage shows in decoding and not in the first
    // bytes.
    damaged.write(body.left(body.size() / 2));
    damaged.close();

    EXPECT_EQ(fetched(cache, url).size(), QSize(16, 16));
    // One request shows that the damaged copy was rejected rather than answered with.
    EXPECT_EQ(server.requestsFor("/favicon.png"), 1);
    ASSERT_TRUE(damaged.open(QIODevice::ReadOnly));
    // The file now equals the served body byte for byte: the cache replaced the damaged copy and
    // stores what it received, not a new encoding of the decoded image.
    EXPECT_EQ(damaged.readAll(), body);
}

TEST_F(FaviconCacheTest, ConcurrentFetchesOfOneUrlShareOneRequest) {
    server.serve("/favicon.png", png(QSize(16, 16)));
    const QString url = server.url(QStringLiteral("/favicon.png"));
    std::vector<QImage> answers;
    for (int i = 0; i < 3; ++i) {
        // The three calls are made without returning to the event loop, and answers do not come
        // inside fetch(), so the later ones find the first still in progress.
        cache.fetch(url, [&answers](QImage image) { answers.push_back(std::move(image)); });
    }
    ASSERT_TRUE(eventually([&] { return answers.size() == 3; }));
    for (const QImage& image : answers) {
        EXPECT_EQ(image.size(), QSize(16, 16));
    }
    // Each caller got its own answer, yet the server was asked once.
    EXPECT_EQ(server.requestsFor("/favicon.png"), 1);
}

TEST_F(FaviconCacheTest, DestroyedCacheAnswersWhoeverWaits) {
    server.silence("/favicon.png");
    auto doomed = std::make_unique<FaviconCache>(cacheDir);
    // An optional tells a callback that never ran from one that ran with a null image; a plain
    // QImage would look the same in both cases.
    std::optional<QImage> answer;
    doomed->fetch(server.url(QStringLiteral("/favicon.png")),
                  [&answer](QImage image) { answer = std::move(image); });
    // Waits until the request has reached the server, so the cache is destroyed with a fetch truly
    // under way.
    ASSERT_TRUE(eventually([&] { return server.requestsFor("/favicon.png") == 1; }));

    doomed.reset();
    // No event loop runs between the reset and this check, so the callback must have been called
    // by the destructor itself.
    ASSERT_TRUE(answer.has_value());
    EXPECT_TRUE(answer->isNull());
}

// --- Inline and refused URLs -----------------------------------------------------------------

struct InlineCase {
    const char* name;
    QString url;
    QSize expected;  // invalid: a null image
};

void PrintTo(const InlineCase& row, std::ostream* out) {
    *out << row.name;
}

class InlineIconTest : public FaviconCacheTest, public ::testing::WithParamInterface<InlineCase> {};

TEST_P(InlineIconTest, DecodesInPlace) {
    const QImage image = fetched(cache, GetParam().url);
    // A null QImage reports a size of 0×0, while QSize() is -1×-1. Null is mapped to QSize() so
    // that it equals the empty braces in the table.
    EXPECT_EQ(image.isNull() ? QSize() : image.size(), GetParam().expected);
    EXPECT_EQ(server.connectionsAccepted(), 0);
    // The directory was never made, so inline icons leave nothing on disk, whether they decode or
    // fail.
    EXPECT_FALSE(QDir(cacheDir).exists());
}

QString base64Png(QSize size) {
    return QString::fromLatin1(png(size).toBase64());
}

// The text/html row carries a real PNG, so only its declared type can refuse it. The line-break
// row puts a CRLF after 20 characters of the encoded data, which the decoder has to pass over.
INSTANTIATE_TEST_SUITE_P(
    DataUrls, InlineIconTest,
    ::testing::Values(
        InlineCase{"Base64", "data:image/png;base64," + base64Png(QSize(16, 16)), {16, 16}},
        InlineCase{"Base64WithLineBreaksAndCapitals",
                   "DATA:image/PNG;BASE64," + base64Png(QSize(16, 16)).insert(20, "\r\n"),
                   {16, 16}},
        InlineCase{"PercentEncoded",
                   "data:image/png," + QString::fromLatin1(png(QSize(8, 8)).toPercentEncoding()),
                   {8, 8}},
        InlineCase{
            "LargeScaledDown", "data:image/png;base64," + base64Png(QSize(128, 128)), {64, 64}},
        InlineCase{"NotAnImageType", "data:text/html;base64," + base64Png(QSize(16, 16)), {}},
        InlineCase{"BrokenBase64", "data:image/png;base64,iVBOR*w0KGgo", {}},
        InlineCase{"NoComma", "data:image/png;base64", {}},
        InlineCase{"Svg",
                   "data:image/svg+xml,%3Csvg xmlns='http://www.w3.org/2000/svg' width='16' "
                   "height='16'/%3E",
                   {}}),
    nameOf<InlineCase>);

class RefusedUrlTest : public FaviconCacheTest,
                       public ::testing::WithParamInterface<const char*> {};

// A stored record must never make the app read a local file or speak another protocol.
TEST_P(RefusedUrlTest, GivesNullWithoutAnyIo) {
    const QString localPng = writtenLocalPng();
    // The port and the file's path are known only at run time, so the rows hold placeholders that
    // are filled in here.
    const QString url = QString::fromUtf8(GetParam())
                            .replace(QLatin1String("{port}"), QString::number(server.port()))
                            .replace(QLatin1String("{file}"), localPng);

    EXPECT_TRUE(fetched(cache, url).isNull());
    // Several rows name the test's own server and port. A cache that tried them under the wrong
    // protocol would show up as a connection.
    EXPECT_EQ(server.connectionsAccepted(), 0);
    EXPECT_FALSE(QDir(cacheDir).exists());
}

// No name function here: the rows are URLs and not valid as test names, so googletest numbers
// them.
INSTANTIATE_TEST_SUITE_P(Schemes, RefusedUrlTest,
                         ::testing::Values("file://{file}", "{file}", "javascript:alert(1)",
                                           "ftp://127.0.0.1:{port}/favicon.ico",
                                           "chrome://favicon/http://127.0.0.1:{port}/",
                                           "//127.0.0.1:{port}/favicon.ico", "http:///favicon.ico",
                                           "", "not a url"));

// --- Through QML -----------------------------------------------------------------------------

// Image.Status
constexpr int kReady = 1;
// The status is read as a plain integer property, hence the numbers. Loading is 2 and lies between
// the two, so loaded() compares with each value instead of testing a range.
constexpr int kError = 3;

class FaviconImageProviderTest : public FaviconCacheTest {
protected:
    void SetUp() override {
        FaviconCacheTest::SetUp();
        // As in the app: a row's failed icon is its letter placeholder, not a warning.
        engine.setOutputWarningsToStandardError(false);
        // The engine takes ownership of the provider, which keeps a pointer to the cache; the
        // cache must therefore outlive the engine.
        engine.addImageProvider(QLatin1String(FaviconImageProvider::kProviderId),
                                new FaviconImageProvider(&cache));
    }

    // An archive row's icon, as the popover writes it.
    std::unique_ptr<QObject> icon(const QString& faviconURL) {
        QQmlComponent component(&engine);
        component.setData(R"(
            import QtQuick
            Image {
                property string faviconURL
                source: "image://favicon/" + encodeURIComponent(faviconURL)
                sourceSize: Qt.size(16, 16)
            })",
                          QUrl());
        // The property is set during creation, before the source binding settles, so no request
        // goes out for an empty icon URL.
        std::unique_ptr<QObject> image(
            component.createWithInitialProperties({{QStringLiteral("faviconURL"), faviconURL}}));
        if (image == nullptr) {
            ADD_FAILURE() << component.errorString().toStdString();
        }
        return image;
    }

    // Waits until it stops loading.
    static std::unique_ptr<QObject> loaded(std::unique_ptr<QObject> image) {
        // The null check comes first because icon() returns null when the QML fails to build. The
        // pointer is handed back in any case, so callers check it again before using it.
        EXPECT_TRUE(image != nullptr && eventually([&] {
                        const int status = image->property("status").toInt();
                        return status == kReady || status == kError;
                    }));
        return image;
    }

    // Declared after the cache, so it goes first.
    QQmlEngine engine;
};

TEST_F(FaviconImageProviderTest, ServedIconIsReadyAtTheRequestedSize) {
    server.serve("/s2/favicons?domain=example.com&sz=64", pngIco({16, 48}), "image/x-icon");
    const auto image =
        loaded(icon(server.url(QStringLiteral("/s2/favicons?domain=example.com&sz=64"))));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->property("status").toInt(), kReady);
    EXPECT_EQ(image->property("implicitWidth").toReal(), 16);
    // The count is for the path with its full query, so the address came through the QML encoding
    // and the provider unchanged.
    EXPECT_EQ(server.requestsFor("/s2/favicons?domain=example.com&sz=64"), 1);
}

TEST_F(FaviconImageProviderTest, MissingIconIsAnError) {
    const auto image = loaded(icon(server.url(QStringLiteral("/favicon.ico"))));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->property("status").toInt(), kError);
    EXPECT_EQ(server.requestsFor("/favicon.ico"), 1);
}

// A row scrolled away while its icon loads: the answer that comes later finds no one.
TEST_F(FaviconImageProviderTest, RowGoneBeforeItsIconArrives) {
    server.silence("/favicon.ico");
    // Nothing else ends a request the server stays silent on; this gives it an end soon after the
    // row is gone.
    cache.setTransferTimeout(200ms);
    const QString url = server.url(QStringLiteral("/favicon.ico"));
    auto image = icon(url);
    // The row must be destroyed while its request is in flight, so the test waits until the server
    // has seen it.
    ASSERT_TRUE(eventually([&] { return server.requestsFor("/favicon.ico") == 1; }));

    image.reset();
    // Shares the row's request, so it is answered right after the row's response was.
    EXPECT_TRUE(fetched(cache, url).isNull());
    EXPECT_EQ(server.requestsFor("/favicon.ico"), 1);
}

}  // namespace
}  // namespace grubble
