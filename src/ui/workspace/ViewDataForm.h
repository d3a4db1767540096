// "View Data": the rows of one select statement on one side, read in chunks as the grid
// scrolls, with their count when the server can give it; shown modally.
#pragma once

#include <QDialog>

class QLabel;

namespace velmora {

class TDBObjectFactory;
class TPanDBGrid;
class TSqlRunner;

class TViewDataForm : public QDialog {
    Q_OBJECT
public:
    explicit TViewDataForm(QWidget *parent = nullptr);
    ~TViewDataForm() override;

    // The side's factory (not owned); the rows are read on a connection of the form's own.
    void BindFactory(TDBObjectFactory *factory);
    // Runs the statement and shows the rows modally; returns once the window is closed. A
    // statement that fails shows its message instead of rows.
    void ShowData(const QString &sql);
    // Runs the statement without showing the window (ShowData does this first).
    void OpenData(const QString &sql);

    TPanDBGrid *Grid() const { return m_grid; }
    TSqlRunner *Runner() const { return m_runner; }
    QString CountText() const;
    QString ErrorText() const;

private:
    TSqlRunner *m_runner = nullptr;
    TPanDBGrid *m_grid;
    QLabel *m_count;
    QLabel *m_error;
};

} // namespace velmora
