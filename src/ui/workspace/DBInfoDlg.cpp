/*
 * Builds a dialog with one read-only, non-wrapping text page and Close and Copy buttons. The text
 * is rebuilt from both sides' factories each time the dialog is shown, so it follows logons made
 * while the dialog was closed. Copy puts exactly what the page shows onto the clipboard.
 */
#include "DBInfoDlg.h"

#include "db/DBObjectFactory.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace velmora {

TDBInfoDlg::TDBInfoDlg(TDBObjectFactory *source, TDBObjectFactory *target, QWidget *parent)
    : QDialog(parent), m_source(source), m_target(target) {
    setWindowTitle(QStringLiteral("Database Information"));
    resize(658, 348);

    auto *pages = new QTabWidget(this);
    auto *page = new QWidget(pages);
    auto *pageLayout = new QVBoxLayout(page);
    m_memInfo = new QPlainTextEdit(page);
    m_memInfo->setObjectName(QStringLiteral("memInfo"));
    m_memInfo->setReadOnly(true);
    m_memInfo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    pageLayout->addWidget(m_memInfo);
    pages->addTab(page, QStringLiteral(" Info"));

    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("btnClose"));
    auto *copy = new QPushButton(QStringLiteral("Copy"), this);
    copy->setObjectName(QStringLiteral("btnCopy"));
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(copy, &QPushButton::clicked, this, &TDBInfoDlg::CopyInfo);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(close);
    buttons->addWidget(copy);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pages);
    layout->addLayout(buttons);
}

void TDBInfoDlg::FillInfo() {
    QStringList lines;
    // A side is skipped when its factory is null or not connected. If neither side qualifies, the
    // page is empty.
    const auto addSide = [&lines](TDBObjectFactory *factory, const QString &heading) {
        if (!factory || !factory->IsConnected())
            return;
        lines << heading << QStringLiteral("DB Type: ") + factory->DBTypeName()
              << QStringLiteral("Version: ") + factory->ServerVersion() << QString();
    };
    addSide(m_source, QStringLiteral("[Source DB]"));
    addSide(m_target, QStringLiteral("[Target DB]"));
    // The lines are joined with '\n'. Each side ends with an empty entry, so a blank line
    // separates the two blocks.
    m_memInfo->setPlainText(lines.join(QLatin1Char('\n')));
}

void TDBInfoDlg::CopyInfo() {
    QGuiApplication::clipboard()->setText(m_memInfo->toPlainText());
}

void TDBInfoDlg::showEvent(QShowEvent *event) {
    // The text is filled before the base class shows the dialog, so it is never shown with stale
    // text.
    FillInfo();
    QDialog::showEvent(event);
}

} // namespace velmora
