#pragma once

#include <QPointer>

#include "platform/FileChooser.h"

class QFileDialog;

namespace grubble {

// Qt's file dialog, which goes through the desktop's portal where one runs (and the desktop's
// own dialog where Qt's platform theme has one). Never modal to the whole app: the alien, its
// feeds and its notices go on while it is open.
class DesktopFileChooser : public FileChooser {
public:
    ~DesktopFileChooser() override;
    void chooseFilesToOpen(QWindow* over, const QString& title, const QStringList& filters,
                           std::function<void(const QStringList& files)> chosen) override;
    void chooseFileToSave(
        QWindow* over, const QString& title, const QString& suggestedName,
        const QStringList& filters,
        std::function<void(const QString& file, const QString& filter)> chosen) override;

private:
    QFileDialog* open(QWindow* over, const QString& title, const QStringList& filters);

    QPointer<QFileDialog> dialog_;
};

}  // namespace grubble
