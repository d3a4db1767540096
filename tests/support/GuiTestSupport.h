// Support for tests of windows: a QApplication main, pictures of windows, and an answerer that
// handles modal dialogs and message boxes from a script, so flows with modal steps run unattended.
#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <QString>
#include <QStringList>
#include <functional>

class QObject;
class QTimer;

namespace velmora::test {

// The class name of a widget without namespace and leading "T" ("MainForm" for TMainForm).
QString ScreenshotName(const QObject *widget);
// Saves a picture of the widget as test-screenshots/<name>.png in the build folder; the name
// defaults to ScreenshotName. Returns the file's path (empty when it could not be written).
QString SaveScreenshot(QWidget *widget, const QString &name = QString());

// One expected modal step: a widget matching `match` (its class name without the leading "T",
// its objectName or its window title) gets `act` run on it once it is the active modal widget.
struct TModalStep {
    QString match;
    std::function<void(QWidget *)> act;
};

// Answers modal widgets in order, polling for the active modal widget while the test's own
// call (which opened it) runs the nested event loop. Every step must be met within the timeout;
// Finish reports those that were not.
class TModalAnswerer {
public:
    explicit TModalAnswerer(QList<TModalStep> steps, int timeoutMs = 10000);
    ~TModalAnswerer();

    // The texts of the message boxes answered so far, in order.
    const QStringList &Messages() const { return m_messages; }
    // Steps not met yet (their match texts); empty when the script ran through.
    QStringList Pending() const;

    // Common actions.
    // Presses the button whose text (without '&') or objectName is `button`.
    static std::function<void(QWidget *)> Press(const QString &button);
    // Sets the text of the line edit, combo box or spin box with this objectName, then runs next.
    static std::function<void(QWidget *)> Fill(const QString &objectName, const QString &text,
                                               std::function<void(QWidget *)> next = {});
    // Saves a picture of the modal widget, then runs next.
    static std::function<void(QWidget *)> Picture(std::function<void(QWidget *)> next);

private:
    void Poll();

    QList<TModalStep> m_steps;
    int m_next = 0;
    // Tracked so that a new dialog at the address of a deleted one is still answered.
    QPointer<QWidget> m_lastAnswered;
    QStringList m_messages;
    QTimer *m_timer;
    int m_timeoutMs;
    qint64 m_started;
};

// A matching widget anywhere below `root`, by objectName; nullptr when there is none.
QWidget *FindWidget(QWidget *root, const QString &objectName);

} // namespace velmora::test
