/*
 * A modal dialog for logging on to a source and a target database, each in its own tab holding a
 * logon form made for that side's database family. The constructor embeds the source form first
 * and the target form second, so tab 0 is the source and tab 1 is the target; OkClicked and
 * ShowHelp rely on that order. OK closes the dialog only once both sides' factories report a
 * connection. ExecuteLogon returns that same check after the dialog closes, however it was closed.
 */
#include "TessaroLogonForm.h"

#include "DBLogonForm.h"
#include "db/DBObjectFactory.h"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

TTessaroLogonForm::TTessaroLogonForm(TDBObjectFactory *source, TDBObjectFactory *target,
                                     QWidget *parent)
    : QDialog(parent), m_source(source), m_target(target) {
    setObjectName(QStringLiteral("TessaroLogonForm"));
    setWindowTitle(QStringLiteral("Velmora Logon"));
    resize(428, 444);

    m_pgcDB = new QTabWidget(this);
    m_pgcDB->setObjectName(QStringLiteral("pgcDB"));
    // The last used profile is kept per role only when the two sides differ.
    const bool twoSides = source != target;
    // With a single shared factory, both tabs show logon forms for the same logon and pass an
    // empty role.
    m_sourceForm = EmbedForm(source, twoSides ? QStringLiteral("Source") : QString(),
                             QStringLiteral("tsSource"), QStringLiteral(" (Source)"));
    m_targetForm = EmbedForm(target, twoSides ? QStringLiteral("Dest") : QString(),
                             QStringLiteral("tsDest"), QStringLiteral(" (Target)"));

    auto *ok = new QPushButton(QStringLiteral("Ok"), this);
    ok->setObjectName(QStringLiteral("btConnect"));
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    cancel->setAutoDefault(false);
    auto *help = new QPushButton(QStringLiteral("Help"), this);
    help->setObjectName(QStringLiteral("btnHelp"));
    help->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &TTessaroLogonForm::OkClicked);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(help, &QPushButton::clicked, this, &TTessaroLogonForm::ShowHelp);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    buttons->addWidget(help);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pgcDB, 1);
    layout->addLayout(buttons);
}

TDBLogonForm *TTessaroLogonForm::EmbedForm(TDBObjectFactory *factory, const QString &role,
                                           const QString &tabName, const QString &captionSuffix) {
    auto *tab = new QWidget(m_pgcDB);
    tab->setObjectName(tabName);
    // The form's class is chosen by the factory's database type name, so the two tabs can show
    // different providers' forms.
    auto *form = TDBObjectFactory::CreateFamilyComponent<TDBLogonForm>(
        factory->DBTypeName(), QStringLiteral("LogonForm"), QStringLiteral("TDBLogonForm"), tab);
    // Qt::Widget makes the form a plain child widget instead of a separate window, so it can sit
    // inside the tab.
    form->setWindowFlags(Qt::Widget);
    form->SetFormUseMode(fumMultiLogon);
    form->SetLogon(factory->Logon(), role);
    auto *layout = new QVBoxLayout(tab);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form);
    m_pgcDB->addTab(tab, form->ProviderName() + captionSuffix);
    return form;
}

// Each time the dialog appears, both forms are asked to show their connection state before the
// base class shows the dialog.
void TTessaroLogonForm::showEvent(QShowEvent *event) {
    m_sourceForm->ShowConnectionState();
    m_targetForm->ShowConnectionState();
    QDialog::showEvent(event);
}

void TTessaroLogonForm::OkClicked() {
    // The source is checked first, so when neither side is connected, only the source's message
    // appears and its tab is selected.
    if (!m_source->IsConnected()) {
        m_pgcDB->setCurrentIndex(0);
        QMessageBox::information(this, QStringLiteral("Velmora"),
                                 QStringLiteral("Please log on to source ") +
                                     m_sourceForm->ProviderName());
        return;
    }
    if (!m_target->IsConnected()) {
        m_pgcDB->setCurrentIndex(1);
        QMessageBox::information(this, QStringLiteral("Velmora"),
                                 QStringLiteral("Please log on to target ") +
                                     m_targetForm->ProviderName());
        return;
    }
    accept();
}

void TTessaroLogonForm::ShowHelp() {
    (m_pgcDB->currentIndex() == 0 ? m_sourceForm : m_targetForm)->ShowHelp();
}

bool TTessaroLogonForm::ExecuteLogon() {
    // The result of exec is ignored. Cancel or closing the window still returns true when both
    // sides were connected through the forms.
    exec();
    return m_source->IsConnected() && m_target->IsConnected();
}

} // namespace velmora
