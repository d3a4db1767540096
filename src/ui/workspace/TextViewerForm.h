// A read-only window ("Text") for a long cell value: a text, or bytes as hexadecimal digits.
#pragma once

#include <QWidget>

class QPlainTextEdit;

namespace velmora {

class TTextViewerForm : public QWidget {
    Q_OBJECT
public:
    explicit TTextViewerForm(QWidget *parent = nullptr);
    void SetText(const QString &text);
    QString Text() const;

private:
    QPlainTextEdit *m_memo;
};

} // namespace velmora
