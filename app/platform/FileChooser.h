#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QWindow;

namespace grubble {

// The desktop's file dialog, asked for files to read or a file to write. Answers come later,
// through the callback, on the main thread; a cancelled dialog answers with nothing (an empty
// list, an empty name). At most one dialog at a time.
class FileChooser {
public:
    virtual ~FileChooser() = default;
    // Existing files to open, any number.
    virtual void chooseFilesToOpen(QWindow* over, const QString& title, const QStringList& filters,
                                   std::function<void(const QStringList& files)> chosen) = 0;
    // A file to write, with the filter the user chose (its type).
    virtual void chooseFileToSave(
        QWindow* over, const QString& title, const QString& suggestedName,
        const QStringList& filters,
        std::function<void(const QString& file, const QString& filter)> chosen) = 0;
};

}  // namespace grubble
