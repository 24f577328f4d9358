/*
 * Sends hand-built Qt drag events to an AlienDropView and checks the answer each event carries
 * back, together with the callbacks it sets off. Small builders imitate the mime data of file
 * managers and browsers, and the fixture steps a drag through entry, move and drop or leave. The
 * callbacks write to one shared log, so the tests pin down their order as well as their content.
 * The last tests skip the view and ask the DropPayload readers directly which link, title or image
 * they find.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QDragLeaveEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QStringEncoder>
#include <functional>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "TempDir.h"
#include "alien/AlienDropView.h"
#include "alien/DropPayload.h"

using namespace grubble;

// Readable failures for Qt values (found by argument-dependent lookup in the global namespace).
void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}
void PrintTo(const QUrl& url, std::ostream* out) {
    *out << url.toString().toStdString();
}

namespace {

// Browsers write text/x-moz-url as UTF-16LE, Firefox with a byte-order mark.
QByteArray utf16le(const QString& text, bool withBom) {
    QStringEncoder encoder(QStringConverter::Utf16LE, withBom ? QStringConverter::Flag::WriteBom
                                                              : QStringConverter::Flag::Default);
    // The call returns a lazy object; converting it to the QByteArray return type is what runs the
    // encoding, while encoder still exists.
    return encoder(text);
}

// The tests' temp dir, holding real files for the file manager drags.
class DropFiles {
public:
    // Writes photo.png as a real 4 by 4 image and report.pdf as little more than a PDF header,
    // giving the drags one file that counts as an image and one that does not.
    DropFiles() {
        QImage pixel(4, 4, QImage::Format_ARGB32);
        // A QImage made from a size alone has uninitialised pixels, so it is filled before it is
        // saved.
        pixel.fill(Qt::green);
        pixel.save(path("photo.png"), "PNG");
        QFile pdf(path("report.pdf"));
        if (pdf.open(QIODevice::WriteOnly)) {
            pdf.write("%PDF-1.4\n%%EOF\n");
        }
    }

    QString path(const QString& name) const {
        return QDir(QString::fromStdString(dir_.path().string())).filePath(name);
    }
    QUrl url(const QString& name) const { return QUrl::fromLocalFile(path(name)); }
    std::string dir() const { return dir_.path().string(); }

private:
    // Initialised before the constructor body runs, which already needs it through path().
    grubble::testing::TempDir dir_;
};

// What a file manager puts on a drag of files.
std::unique_ptr<QMimeData> fileManagerDrag(const QList<QUrl>& files) {
    auto data = std::make_unique<QMimeData>();
    QByteArray uriList;
    QByteArray paths;
    QByteArray copied = "copy";
    for (const QUrl& file : files) {
        uriList += file.toEncoded() + "\r\n";
        paths += (paths.isEmpty() ? "" : "\n") + file.toLocalFile().toUtf8();
        copied += "\n" + file.toEncoded();
    }
    data->setData("text/uri-list", uriList);
    data->setData("text/plain", paths);
    data->setData("x-special/gnome-copied-files", copied);
    return data;
}

// What Chromium puts on a drag of a link on X11.
std::unique_ptr<QMimeData> chromiumLinkDrag(const QByteArray& url, const QByteArray& title) {
    auto data = std::make_unique<QMimeData>();
    data->setData("text/uri-list", url + "\r\n");
    data->setData("text/plain", url);
    // Address and title share this value, split by a newline, so an empty title still leaves the
    // newline at the end.
    data->setData("_NETSCAPE_URL", url + "\n" + title);
    data->setData("text/html", "<a href=\"" + url + "\">" + title + "</a>");
    return data;
}

// The address and title arrive as one string with a newline between them; ending it with the
// newline gives an empty title, and leaving the newline out gives no title line. No other format
// is set, so a reader has nothing to fall back on unless the test adds it.
std::unique_ptr<QMimeData> mozUrlDrag(const QString& urlAndTitle, bool withBom) {
    auto data = std::make_unique<QMimeData>();
    data->setData("text/x-moz-url", utf16le(urlAndTitle, withBom));
    return data;
}

std::unique_ptr<QMimeData> plainTextDrag(const QByteArray& text) {
    auto data = std::make_unique<QMimeData>();
    data->setData("text/plain", text);
    return data;
}

// What a drag source learns from an event: whether it was accepted and with which action.
// Comparing both at once catches an event that is accepted with the wrong action, or ignored with
// a copy action left in it.
struct Answer {
    bool accepted;
    Qt::DropAction action;
    bool operator==(const Answer&) const = default;
};
// Lets a failed comparison print both fields in words instead of raw bytes.
std::ostream& operator<<(std::ostream& out, const Answer& answer) {
    return out << (answer.accepted ? "accepted" : "ignored") << " action " << int(answer.action);
}
constexpr Answer kCopy{true, Qt::CopyAction};
constexpr Answer kNoOperation{false, Qt::IgnoreAction};

using Log = std::vector<std::string>;

// A view with every callback recording into one log, and the drag steps a window system
// delivers. A drag left open at the end is closed.
class AlienDropViewTest : public ::testing::Test {
protected:
    // The callbacks capture the fixture and append to log_ as they are called, so the log keeps
    // their order across kinds.
    AlienDropViewTest() {
        view_.onURLDrop = [this](const QUrl& url, std::optional<QString> title) {
            // A missing title is logged as none without quotes and an empty one as a pair of
            // quotes, so the two cannot pass for each other.
            log_.push_back("link " + url.toString().toStdString() + " title " +
                           (title ? "\"" + title->toStdString() + "\"" : "none"));
        };
        view_.onImageDrop = [this](const QUrl& fileUrl) {
            log_.push_back("image " + fileUrl.toString().toStdString());
        };
        view_.onDragHover = [this](bool on) { log_.push_back(on ? "hover on" : "hover off"); };
        view_.onRefusedWhileSleeping = [this] { log_.push_back("refused asleep"); };
        // Reads asleep_ at the time of the call, so a test can put the alien to sleep or wake it
        // between events.
        view_.isAlienAsleep = [this] { return asleep_; };
    }

    // Runs before the members are destroyed, so the view and the log its callbacks write to are
    // both still there for the closing leave.
    ~AlienDropViewTest() override {
        if (dragOpen_) {
            leave();
        }
    }

    // Several actions are on offer, so a copy in the answer is a choice among them and not the
    // only one possible.
    static constexpr Qt::DropActions kOffered = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    static constexpr QPoint kMiddle{75, 75};

    // Starts a drag. Qt passes later drag events to the widget that accepted the entry, so this
    // has to come before move, drop or leave.
    Answer enter(const QMimeData& data) {
        QDragEnterEvent event(kMiddle, kOffered, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&view_, &event);
        // Only an accepted entry leaves a drag that the destructor has to close.
        dragOpen_ = event.isAccepted();
        return {event.isAccepted(), event.dropAction()};
    }
    Answer move(const QMimeData& data) {
        // Lands at (78, 73), a little away from the entry point, as a real move would.
        QDragMoveEvent event(kMiddle + QPoint(3, -2), kOffered, &data, Qt::LeftButton,
                             Qt::NoModifier);
        QApplication::sendEvent(&view_, &event);
        return {event.isAccepted(), event.dropAction()};
    }
    Answer drop(const QMimeData& data) {
        // No button is held any more, since releasing it is what makes the drop.
        QDropEvent event(kMiddle, kOffered, &data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&view_, &event);
        // A drop ends the drag whether or not the view took it, so no leave may follow.
        dragOpen_ = false;
        return {event.isAccepted(), event.dropAction()};
    }
    void leave() {
        QDragLeaveEvent event;
        QApplication::sendEvent(&view_, &event);
        dragOpen_ = false;
    }

    AlienDropView view_;
    Log log_;
    bool asleep_ = false;
    DropFiles files_;

private:
    bool dragOpen_ = false;
};

// --- The drop target, one drag per payload ----------------------------------------------------

struct DropCase {
    // Also becomes part of the test's name, so it must be unique in the table and made of letters,
    // digits or underscores.
    const char* name;
    // A function instead of ready data, because the file URLs depend on a temp dir that exists
    // only once the fixture has been built.
    std::function<std::unique_ptr<QMimeData>(const DropFiles&)> payload;
    // What the view hands on at the drop ("{dir}" is the temp dir); nothing = refused.
    Log delivered;
};

void PrintTo(const DropCase& row, std::ostream* out) {
    *out << row.name;
}

// The base is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class AlienDropViewDragTest : public AlienDropViewTest,
                              public ::testing::WithParamInterface<DropCase> {};

std::string expanded(std::string text, const std::string& dir) {
    if (const auto at = text.find("{dir}"); at != std::string::npos) {
        text.replace(at, 5, dir);
    }
    return text;
}

// Every payload here is taken on entry (the alien cannot tell a good drag from a useless one
// before the drop) and keeps that answer while it moves; the drop decides.
TEST_P(AlienDropViewDragTest, AcceptsOnEntryAndDeliversOnlyWhatTheDropCarries) {
    // Has to outlive the three events, which hold only a pointer to it.
    const auto data = GetParam().payload(files_);

    EXPECT_EQ(enter(*data), kCopy);
    EXPECT_EQ(move(*data), kCopy);
    // One entry after both an enter and a move: moving does not report the hover again.
    EXPECT_EQ(log_, Log{"hover on"});

    // The hover ends before anything is delivered, so "hover off" precedes the row's own lines.
    Log expected{"hover on", "hover off"};
    for (const auto& line : GetParam().delivered) {
        expected.push_back(expanded(line, files_.dir()));
    }
    // The PDF row delivers nothing and so expects no operation here, although its entry was
    // answered with a copy.
    EXPECT_EQ(drop(*data), GetParam().delivered.empty() ? kNoOperation : kCopy);
    EXPECT_EQ(log_, expected);
}

INSTANTIATE_TEST_SUITE_P(
    Payloads, AlienDropViewDragTest,
    ::testing::Values(
        DropCase{"PngFromFileManager",
                 [](const DropFiles& files) { return fileManagerDrag({files.url("photo.png")}); },
                 {"image file://{dir}/photo.png"}},
        DropCase{"PdfFromFileManager",
                 [](const DropFiles& files) { return fileManagerDrag({files.url("report.pdf")}); },
                 {}},
        DropCase{
            "TwoPlainWords", [](const DropFiles&) { return plainTextDrag("hello there"); }, {}},
        // The link comes first on purpose: a file drag wins wherever the image sits.
        DropCase{"LinkAndImageFileTogether",
                 [](const DropFiles& files) {
                     // The finished list reads link, report.pdf, photo.png, so the view must pass
                     // over both a link and a file of another type to reach the image. The old
                     // list is read while the new value is being built, before setData replaces
                     // it.
                     auto data = fileManagerDrag({files.url("report.pdf"), files.url("photo.png")});
                     data->setData("text/uri-list",
                                   "https://example.com/page\r\n" + data->data("text/uri-list"));
                     return data;
                 },
                 {"image file://{dir}/photo.png"}},
        DropCase{"MozUrlWithTitle",
                 [](const DropFiles&) {
                     // The Ü shows that the title is decoded from UTF-16, and the mark at the
                     // front must not end up in the address.
                     return mozUrlDrag(u"https://example.com/a?q=1\nÜber A"_qs, true);
                 },
                 {"link https://example.com/a?q=1 title \"Über A\""}},
        DropCase{"MozUrlEmptyTitleTakesTheLinkName",
                 [](const DropFiles&) {
                     // The first format has the address but an empty title, so the expected title
                     // can come only from the second line of _NETSCAPE_URL.
                     auto data = mozUrlDrag(u"https://example.com/b\n"_qs, true);
                     data->setData("_NETSCAPE_URL", "https://example.com/b\nLink name");
                     return data;
                 },
                 {"link https://example.com/b title \"Link name\""}},
        DropCase{"MozUrlEmptyTitleAndNoLinkName",
                 [](const DropFiles&) { return mozUrlDrag(u"https://example.com/c\n"_qs, false); },
                 {"link https://example.com/c title none"}},
        DropCase{
            "ChromiumLink",
            [](const DropFiles&) { return chromiumLinkDrag("https://example.com/d", "Example D"); },
            {"link https://example.com/d title \"Example D\""}}),
    [](const ::testing::TestParamInfo<DropCase>& row) { return std::string(row.param.name); });

// Unlike a useless file or text, an unknown format is turned down at the entry. The log stays
// empty even after the leave, so a refused drag shows no hover.
TEST_F(AlienDropViewTest, IgnoresADragOfNothingItCanTake) {
    QMimeData data;
    data.setData("application/x-foo", "bar");

    EXPECT_EQ(enter(data), kNoOperation);
    leave();
    EXPECT_EQ(log_, Log{});
}

// The sleeping alien still takes the entry (with no operation) so that Qt keeps it as the drop
// target; the source hears its no from the move that follows every entry.
TEST_F(AlienDropViewTest, SleepingAlienRefusesTheDragOnEntryAndAtADropThatStillArrives) {
    asleep_ = true;
    const auto data = fileManagerDrag({files_.url("photo.png")});

    EXPECT_EQ(enter(*data).action, Qt::IgnoreAction);
    EXPECT_EQ(move(*data), kNoOperation);
    // A second move shows that the refusal is reported once for the hover and not again for each
    // move.
    EXPECT_EQ(move(*data), kNoOperation);
    EXPECT_EQ(log_, (Log{"hover on", "refused asleep"}));

    // The drop is refused too, after the hover has ended, and reports the refusal a second time.
    EXPECT_EQ(drop(*data), kNoOperation);
    EXPECT_EQ(log_, (Log{"hover on", "refused asleep", "hover off", "refused asleep"}));
}

// Even a refused drag must end its hover, or the view would go on as if something were above it.
// The same view is then used awake, to show that nothing of the refusal carries over.
TEST_F(AlienDropViewTest, SleepingAlienHearsTheDragLeaveAndTakesTheNextOneAwake) {
    asleep_ = true;
    const auto data = chromiumLinkDrag("https://example.com/e", "Example E");
    enter(*data);
    leave();
    EXPECT_EQ(log_, (Log{"hover on", "refused asleep", "hover off"}));

    asleep_ = false;
    // Emptied so that the second drag is compared on its own.
    log_.clear();
    EXPECT_EQ(enter(*data), kCopy);
    EXPECT_EQ(drop(*data), kCopy);
    EXPECT_EQ(log_,
              (Log{"hover on", "hover off", "link https://example.com/e title \"Example E\""}));
}

// Calling an empty std::function throws, so the view has to check each one before use. With no
// isAlienAsleep to ask, it must behave as awake, hence the expected copies.
TEST_F(AlienDropViewTest, TakesTheDropWithoutAnyCallbackSet) {
    AlienDropView bare;
    bare.isAlienAsleep = nullptr;
    const auto image = fileManagerDrag({files_.url("photo.png")});
    const auto link = chromiumLinkDrag("https://example.com/f", "F");

    // An image and a link take different callbacks at the drop, so both are tried.
    for (const QMimeData* data : {image.get(), link.get()}) {
        // The events are built by hand because the fixture's helpers send to view_, not to this
        // second view.
        QDragEnterEvent entry(kMiddle, kOffered, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&bare, &entry);
        // The outer parentheses keep the macro from splitting its argument at the comma inside the
        // braces.
        EXPECT_EQ((Answer{entry.isAccepted(), entry.dropAction()}), kCopy);
        QDropEvent dropped(kMiddle, kOffered, data, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&bare, &dropped);
        EXPECT_EQ((Answer{dropped.isAccepted(), dropped.dropAction()}), kCopy);
    }
}

// --- The readers on their own ----------------------------------------------------------------

struct LinkCase {
    const char* name;
    std::function<std::unique_ptr<QMimeData>()> payload;
    // Nothing here means the payload must yield no link at all.
    std::optional<QUrl> url;
    // Nothing means no title was found, while QString() means one was found and is empty; the
    // optional keeps the two apart.
    std::optional<QString> title;
};

void PrintTo(const LinkCase& row, std::ostream* out) {
    *out << row.name;
}

class DropPayloadLinkTest : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DropPayloadLinkTest, ReadsTheLinkAndItsTitle) {
    const auto data = GetParam().payload();
    // Two optionals are equal when both are empty or both hold equal values, so one comparison
    // covers finding the right link and finding none.
    EXPECT_EQ(DropPayload::extractedURL(*data), GetParam().url);
    EXPECT_EQ(DropPayload::extractedTitle(*data), GetParam().title);
}

// These rows cover what the view tests leave out: comment lines, byte encodings, surrounding
// whitespace, and text or file addresses that must not pass for links.
INSTANTIATE_TEST_SUITE_P(
    Payloads, DropPayloadLinkTest,
    ::testing::Values(
        LinkCase{"UriListSkipsFiles",
                 [] {
                     auto data = std::make_unique<QMimeData>();
                     // The comment line and the file are skipped, and the first web address after
                     // them wins over the third entry.
                     data->setData("text/uri-list",
                                   "# from a list\r\nfile:///home/u/notes.txt\r\n"
                                   "https://example.com/second\r\nhttps://example.com/third\r\n");
                     return data;
                 },
                 QUrl("https://example.com/second"), std::nullopt},
        LinkCase{"MozUrlUtf16WithoutBom",
                 [] { return mozUrlDrag(u"https://example.org/x\nGröße X\n"_qs, false); },
                 QUrl("https://example.org/x"), u"Größe X"_qs},
        LinkCase{"MozUrlUtf8",
                 [] {
                     auto data = std::make_unique<QMimeData>();
                     // Plain UTF-8 in a format that is otherwise UTF-16, with CRLF between the
                     // lines. The bytes C3 A9 are é, so the title reads "Y été".
                     data->setData("text/x-moz-url",
                                   "https://example.org/y\r\nY \xC3\xA9t\xC3\xA9");
                     return data;
                 },
                 QUrl("https://example.org/y"), u"Y été"_qs},
        LinkCase{"MozUrlOfAFileIsNoLink", [] { return mozUrlDrag(u"file:///etc/hosts"_qs, true); },
                 std::nullopt, std::nullopt},
        LinkCase{"PlainTextUrlInWhitespace",
                 [] { return plainTextDrag(" \t\nhttps://example.com/a\r\n"); },
                 QUrl("https://example.com/a"), std::nullopt},
        LinkCase{"PlainTextWithoutScheme", [] { return plainTextDrag("example.com"); },
                 std::nullopt, std::nullopt},
        LinkCase{"PlainTextFileUrl", [] { return plainTextDrag("file:///etc/hosts"); },
                 std::nullopt, std::nullopt},
        LinkCase{"EmptyLinkNameIsAnEmptyTitle",
                 [] { return chromiumLinkDrag("https://example.com/g", ""); },
                 QUrl("https://example.com/g"), QString()}),
    [](const ::testing::TestParamInfo<LinkCase>& row) { return std::string(row.param.name); });

TEST(DropPayloadImageTest, TakesTheFirstFileWhoseExtensionNamesAnImage) {
    struct Case {
        const char* name;
        QByteArray uriList;
        std::optional<QUrl> image;
    };
    // These paths are only text in a list and the test creates none of them, so the answer rests
    // on the names. In the second row a web image, a text file, a name without an extension and an
    // unknown extension are passed over; a.jpeg then wins because it comes before b.png.
    const Case cases[] = {
        {"UpperCaseExtension", "file:///home/u/SHOT.PNG\r\n", QUrl("file:///home/u/SHOT.PNG")},
        {"SkipsLinksOtherTypesAndUnknownNames",
         "https://example.com/pic.png\r\nfile:///home/u/notes.txt\r\nfile:///home/u/README\r\n"
         "file:///home/u/blob.zzqx\r\nfile:///home/u/a.jpeg\r\nfile:///home/u/b.png\r\n",
         QUrl("file:///home/u/a.jpeg")},
        // Motion JPEG is a video type that inherits image/jpeg.
        {"InheritsAnImageType", "file:///home/u/clip.mjpeg\r\n", QUrl("file:///home/u/clip.mjpeg")},
        {"NoImage", "file:///home/u/report.pdf\r\n", std::nullopt},
    };
    for (const auto& row : cases) {
        // The rows share one test, so the name is attached to a failure to tell which row it came
        // from.
        SCOPED_TRACE(row.name);
        QMimeData data;
        data.setData("text/uri-list", row.uriList);
        EXPECT_EQ(DropPayload::extractedImageFileURL(data), row.image);
    }
}

}  // namespace
