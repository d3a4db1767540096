/*
 * Builds a top-level window holding one read-only plain-text editor that fills it edge to edge;
 * SetText replaces the whole content and Text reads it back.
 */
#include "TextViewerForm.h"

#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace velmora {

// The Qt::Window flag makes this its own window even when it has a parent.
TTextViewerForm::TTextViewerForm(QWidget *parent) : QWidget(parent, Qt::Window) {
    setObjectName(QStringLiteral("TextViewerForm"));
    setWindowTitle(QStringLiteral("Text"));
    resize(520, 360);
    m_memo = new QPlainTextEdit(this);
    m_memo->setObjectName(QStringLiteral("memText"));
    m_memo->setReadOnly(true);
    // Without wrapping, a long line or run of hex digits stays on one row, and the always-shown
    // horizontal bar reaches its end.
    m_memo->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_memo);
}

void TTextViewerForm::SetText(const QString &text) {
    m_memo->setPlainText(text);
}

QString TTextViewerForm::Text() const {
    return m_memo->toPlainText();
}

} // namespace velmora
