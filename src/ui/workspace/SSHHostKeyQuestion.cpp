/*
 * Asks the user whether an unknown SSH host key may be trusted. InstallSSHHostKeyQuestion gives a
 * tunnel a callback that picks the known-hosts file and a parent window. The callback then shows
 * AskSSHHostKey's modal box, built from SSHHostKeyQuestionText, and returns true to the tunnel
 * only for Ok.
 */
#include "SSHHostKeyQuestion.h"

#include "db/ssh/SSHConnection.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>

namespace velmora {

QString SSHHostKeyQuestionText(const TSSHHostKeyInfo &key, const QString &knownHostsFile) {
    return QStringLiteral("The authenticity of SSH server %1:%2 can not be verified.\n\n"
                          "Key type: %3\n"
                          "Fingerprint: %4\n"
                          "Key length: %5 bits\n\n"
                          "Only continue when this fingerprint is the server's own. The key is "
                          "then stored in \"%6\" and later logons do not ask again.\n\n"
                          "Are you sure you want to continue connecting?")
        .arg(key.Host)
        .arg(key.Port)
        .arg(key.KeyType, key.Fingerprint)
        .arg(key.Bits)
        .arg(knownHostsFile);
}

bool AskSSHHostKey(QWidget *parent, const TSSHHostKeyInfo &key, const QString &knownHostsFile) {
    QMessageBox box(QMessageBox::Question, QStringLiteral("SSH Host Key"),
                    SSHHostKeyQuestionText(key, knownHostsFile),
                    QMessageBox::Ok | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("SSHHostKeyQuestion"));
    // Cancel is the default button, so pressing Enter refuses the key.
    box.setDefaultButton(QMessageBox::Cancel);
    box.setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Wide enough that the fingerprint stays on one line.
    box.setStyleSheet(QStringLiteral("QLabel#qt_msgbox_label { min-width: 470px; }"));
    // The logon shows a busy cursor while the tunnel opens; the question needs the arrow.
    QGuiApplication::setOverrideCursor(Qt::ArrowCursor);
    const int answer = box.exec();
    // The override is restored right after exec so the busy cursor comes back for the rest of the
    // logon.
    QGuiApplication::restoreOverrideCursor();
    return answer == QMessageBox::Ok;
}

void InstallSSHHostKeyQuestion(TSSHConnection *tunnel, QWidget *parent) {
    // The QPointer becomes null when parent is destroyed, and the active window is then used as
    // the box's parent.
    QPointer<QWidget> owner(parent);
    // The callback's second argument is not used.
    tunnel->SetHostKeyConfirm([owner, tunnel](const TSSHHostKeyInfo &key, const QString &) {
        // The tunnel's own known-hosts file is named when it is set; otherwise the default one is.
        const QString file = tunnel->KnownHostsFile().isEmpty() ? TSSHKnownHosts::DefaultFileName()
                                                                : tunnel->KnownHostsFile();
        QWidget *p = owner ? owner->window() : QApplication::activeWindow();
        return AskSSHHostKey(p, key, file);
    });
}

} // namespace velmora
