/*
 * Helpers for window tests: naming and saving pictures of widgets, finding a widget by objectName,
 * and an answerer that works through a script of modal dialogs. The answerer's timer calls Poll
 * every 20 ms. Each poll looks at the active modal widget, and when it matches the next step by
 * class name, objectName or window title, it records a message box's text and runs the step's
 * action. Press, Fill and Picture build those actions, and Fill and Picture chain to a further
 * action, so one step can fill fields, take a picture and then press a button. The timer fires
 * only while an event loop runs, such as the nested loop of the dialog the test opened.
 */
#include "GuiTestSupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <cstdlib>
#include <cxxabi.h>
#include <gtest/gtest.h>
#include <typeinfo>

namespace velmora::test {

// Example: "velmora::TMainForm" keeps "TMainForm" after the last ':', then loses the "T" and gives
// "MainForm". "Tree" stays as it is because its second letter is lowercase.
QString ScreenshotName(const QObject *widget) {
    // The dynamic type, so that classes without their own meta-object are named too.
    int status = 0;
    // __cxa_demangle returns a malloc'd buffer and sets status to 0 on success. On any failure the
    // name falls back to the meta-object's class name.
    char *demangled = abi::__cxa_demangle(typeid(*widget).name(), nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled
                                                                : widget->metaObject()->className());
    // The buffer came from malloc, so it is released with free, which also accepts nullptr.
    std::free(demangled);
    // With no ':' lastIndexOf gives -1, so mid(0) keeps the whole name.
    name = name.mid(name.lastIndexOf(QLatin1Char(':')) + 1);
    if (name.size() > 1 && name.front() == QLatin1Char('T') && name[1].isUpper())
        name.remove(0, 1);
    return name;
}

QString SaveScreenshot(QWidget *widget, const QString &name) {
    // An empty or unset VELMORA_TEST_ROOT puts the pictures under the current working folder.
    const QByteArray root = qgetenv("VELMORA_TEST_ROOT");
    const QString folder =
        (root.isEmpty() ? QDir::currentPath() : QString::fromLocal8Bit(root)) +
        QStringLiteral("/test-screenshots");
    // mkpath creates missing parents and also succeeds when the folder already exists.
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') +
                         (name.isEmpty() ? ScreenshotName(widget) : name) + QStringLiteral(".png");
    // Lets pending layout and paint events run first, so the picture shows the widget's current
    // state.
    QApplication::processEvents();
    return widget->grab().save(path) ? path : QString();
}

// findChild searches only the descendants, so root itself is compared first.
QWidget *FindWidget(QWidget *root, const QString &objectName) {
    if (!root)
        return nullptr;
    if (root->objectName() == objectName)
        return root;
    return root->findChild<QWidget *>(objectName);
}

// The timer has no parent. This object owns it, and the destructor stops and deletes it, so no
// Poll runs after destruction. m_started starts the timeout clock.
TModalAnswerer::TModalAnswerer(QList<TModalStep> steps, int timeoutMs)
    : m_steps(std::move(steps)), m_timer(new QTimer), m_timeoutMs(timeoutMs),
      m_started(QDateTime::currentMSecsSinceEpoch()) {
    m_timer->setInterval(20);
    QObject::connect(m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer->start();
}

TModalAnswerer::~TModalAnswerer() {
    m_timer->stop();
    delete m_timer;
}

QStringList TModalAnswerer::Pending() const {
    QStringList pending;
    for (int i = m_next; i < m_steps.size(); ++i)
        pending.append(m_steps[i].match);
    return pending;
}

// Timeout handling: the clock runs from construction or from the last answered step. Stopping the
// timer leaves the unmet steps in Pending.
void TModalAnswerer::Poll() {
    // Every step has been met, so polling ends.
    if (m_next >= m_steps.size()) {
        m_timer->stop();
        return;
    }
    QWidget *modal = QApplication::activeModalWidget();
    if (!modal || modal == m_lastAnswered) {
        // A dialog that is still closing stays the active modal widget for a moment.
        if (QDateTime::currentMSecsSinceEpoch() - m_started > m_timeoutMs)
            m_timer->stop();
        return;
    }
    const TModalStep &step = m_steps[m_next];
    // Any one of the three texts matching is enough. A modal widget that matches none is left
    // alone, and polling goes on.
    const bool matches = ScreenshotName(modal) == step.match ||
                         modal->objectName() == step.match || modal->windowTitle() == step.match;
    if (!matches)
        return;
    // The step advances before act runs. If the action opens another dialog, a Poll run by that
    // dialog's nested event loop then works on the following step.
    ++m_next;
    m_lastAnswered = modal;
    // Each answered step restarts the timeout clock for the next one.
    m_started = QDateTime::currentMSecsSinceEpoch();
    // The text is read before act, because pressing a button may close the box.
    if (auto *box = qobject_cast<QMessageBox *>(modal))
        m_messages.append(box->text());
    if (step.act)
        step.act(modal);
}

// Searches every descendant button and clicks the first match. '&' mnemonics are dropped, so "&OK"
// matches "OK". With no match, a non-fatal test failure is recorded.
std::function<void(QWidget *)> TModalAnswerer::Press(const QString &button) {
    return [button](QWidget *w) {
        for (QAbstractButton *b : w->findChildren<QAbstractButton *>()) {
            if (b->objectName() == button || b->text().remove(QLatin1Char('&')) == button) {
                b->click();
                return;
            }
        }
        ADD_FAILURE_AT(__FILE__, __LINE__);
    };
}

// Handles the widget according to its type. A missing or unsupported target is skipped, and next
// still runs. For a fixed combo, findText gives -1 on a miss, which clears the selection. For a
// spin box, a non-numeric text becomes 0.
std::function<void(QWidget *)> TModalAnswerer::Fill(const QString &objectName, const QString &text,
                                                    std::function<void(QWidget *)> next) {
    return [objectName, text, next](QWidget *w) {
        QWidget *target = FindWidget(w, objectName);
        if (auto *edit = qobject_cast<QLineEdit *>(target))
            edit->setText(text);
        else if (auto *combo = qobject_cast<QComboBox *>(target))
            combo->isEditable() ? combo->setEditText(text)
                                : combo->setCurrentIndex(combo->findText(text));
        else if (auto *spin = qobject_cast<QSpinBox *>(target))
            spin->setValue(text.toInt());
        else if (auto *plain = qobject_cast<QPlainTextEdit *>(target))
            plain->setPlainText(text);
        if (next)
            next(w);
    };
}

// The picture is named after the modal widget's class, as SaveScreenshot does by default.
std::function<void(QWidget *)> TModalAnswerer::Picture(std::function<void(QWidget *)> next) {
    return [next](QWidget *w) {
        SaveScreenshot(w);
        if (next)
            next(w);
    };
}

} // namespace velmora::test
