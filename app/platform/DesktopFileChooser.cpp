/*
 * Shows one file dialog at a time and reports its outcome through a callback. Both requests take a
 * prepared dialog from `open`, set it up for reading or writing, connect its signals and show it
 * without waiting. A flag shared by two handlers makes a choice and a cancel each answer once. The
 * dialog deletes itself on closing, which clears `dialog_` and lets the next request through.
 */
#include "platform/DesktopFileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QWindow>

namespace grubble {

namespace {

// "Markdown (*.md)" → "md": what a typed name without a type gets.
QString suffixOf(const QString& filter) {
    // In "Markdown (*.md)" the star is at 10 and the bracket at 14, so two characters are taken
    // from 12: "md". With several patterns, as in "(*.png *.jpg)", the space ends the first,
    // giving "png".
    const int star = filter.indexOf(QLatin1String("*."));
    if (star < 0) {
        // A filter such as "All files (*)" names no type, so no suffix is added.
        return {};
    }
    const int end = filter.indexOf(QRegularExpression(QStringLiteral("[ )]")), star);
    return filter.mid(star + 2, end < 0 ? -1 : end - star - 2);
}

}  // namespace

DesktopFileChooser::~DesktopFileChooser() {
    // Null if the dialog has already closed and deleted itself; deleting null does nothing.
    delete dialog_.data();
}

QFileDialog* DesktopFileChooser::open(QWindow* over, const QString& title,
                                      const QStringList& filters) {
    // A second request while one is open brings that one forward instead.
    if (dialog_) {
        dialog_->raise();
        dialog_->activateWindow();
        // Null tells the caller to drop the new request; its callback is not called.
        return nullptr;
    }
    auto* dialog = new QFileDialog(nullptr, title, QDir::homePath());
    // Its deletion also resets the QPointer `dialog_`, on which the check above depends.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setNameFilters(filters);
    dialog->setWindowModality(Qt::NonModal);
    // Above the archive, which floats over every window.
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint);
    if (over) {
        // Asking for the id creates the native window; before that `windowHandle` would be null
        // and there would be nothing to attach to `over`.
        dialog->winId();
        if (QWindow* handle = dialog->windowHandle()) {
            handle->setTransientParent(over);
        }
    }
    dialog_ = dialog;
    return dialog;
}

void DesktopFileChooser::chooseFilesToOpen(QWindow* over, const QString& title,
                                           const QStringList& filters,
                                           std::function<void(const QStringList&)> chosen) {
    QFileDialog* dialog = open(over, title, filters);
    if (!dialog) {
        return;
    }
    dialog->setFileMode(QFileDialog::ExistingFiles);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    // `finished` comes after a choice as well as a cancel. The flag, shared because both handlers
    // outlive this function, stops a choice from being followed by an empty answer; it relies on
    // `filesSelected` coming first.
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen, answered](const QStringList& files) {
                         *answered = true;
                         chosen(files);
                     });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
        if (!*answered) {
            chosen({});
        }
    });
    // Returns at once, so the handlers have to be connected before it.
    dialog->open();
}

void DesktopFileChooser::chooseFileToSave(
    QWindow* over, const QString& title, const QString& suggestedName, const QStringList& filters,
    std::function<void(const QString&, const QString&)> chosen) {
    QFileDialog* dialog = open(over, title, filters);
    if (!dialog) {
        return;
    }
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->selectFile(suggestedName);
    if (!filters.isEmpty()) {
        // With "Markdown (*.md)" first, a typed "notes" is returned as "notes.md".
        dialog->setDefaultSuffix(suffixOf(filters.front()));
    }
    // The type chosen names the file's extension too.
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog, [dialog](const QString& filter) {
        const QString suffix = suffixOf(filter);
        dialog->setDefaultSuffix(suffix);
        const QStringList picked = dialog->selectedFiles();
        if (!picked.isEmpty() && !suffix.isEmpty()) {
            // Just the last extension is replaced: on a change to "*.txt", "notes.v2.md" becomes
            // "notes.v2.txt".
            dialog->selectFile(QFileInfo(picked.front()).completeBaseName() + QLatin1Char('.') +
                               suffix);
        }
    });
    auto answered = std::make_shared<bool>(false);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog,
                     [dialog, chosen, answered](const QString& file) {
                         *answered = true;
                         // The filter is read here, while the dialog still exists.
                         chosen(file, dialog->selectedNameFilter());
                     });
    QObject::connect(dialog, &QFileDialog::finished, dialog, [chosen, answered](int) {
        if (!*answered) {
            chosen({}, {});
        }
    });
    dialog->open();
}

}  // namespace grubble
