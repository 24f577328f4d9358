#pragma once

#include <QObject>
#include <QPointer>
#include <QQuickView>
#include <QSize>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

namespace grubble {

// One small titled panel drawn by Qt Quick (the first-run walk-through, the settings): made
// when it is due, centred on the screen, kept above other windows, and thrown away with its
// QML engine as soon as it is closed, so an app that shows it once does not carry it after.
// What it shows lives in a model its owner keeps. Main thread only.
class PanelWindow : public QObject {
    Q_OBJECT
public:
    PanelWindow(QString title, QSize size, QUrl source, QObject* parent = nullptr);
    ~PanelWindow() override;

    // Makes the window and loads its QML, without showing it; `properties` are the root
    // item's required properties. Nothing happens while one exists.
    void create(const QVariantMap& properties);
    // Shows the window made by `create`, centred on the primary screen, in front, with the
    // keyboard.
    void show();
    // Closes and releases it.
    void close();

    // Null until made, and again once closed.
    QQuickView* view() const { return view_; }
    bool isVisible() const { return view_ && view_->isVisible(); }
    // What the QML engine warned about, the first few only (nothing is logged).
    const QStringList& qmlWarnings() const { return qmlWarnings_; }

signals:
    // The window went away: closed by the user, by its owner or by the window manager.
    void closed();

private:
    void release();

    QString title_;
    QSize size_;
    QUrl source_;
    QPointer<QQuickView> view_;
    QStringList qmlWarnings_;
};

}  // namespace grubble
