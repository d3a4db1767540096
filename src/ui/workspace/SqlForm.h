// The SQL window of one side: an editor with SQL highlighting, a run that shows a query's rows
// in a read-only grid or a script's affected rows and messages, macro prompts, and SQL files.
// The work is TSqlRunner's; the window shows what it reports.
#pragma once

#include <QWidget>

class QAction;
class QLabel;
class QStackedWidget;
class QTextEdit;
class QToolBar;
class QsciScintilla;

namespace velmora {

class TDBObjectFactory;
class TPanDBGrid;
class TSqlRunner;
class TTextViewerForm;

class TSqlForm : public QWidget {
    Q_OBJECT
public:
    // factory: the side's (not owned); the window runs on a connection of its own.
    explicit TSqlForm(TDBObjectFactory *factory, QWidget *parent = nullptr);
    ~TSqlForm() override;

    TDBObjectFactory *Factory() const;
    TSqlRunner *Runner() const { return m_runner; }
    QsciScintilla *Editor() const { return m_editor; }
    TPanDBGrid *Grid() const { return m_grid; }
    // The window that shows a long text or bytes cell after a click on it (null before).
    TTextViewerForm *TextViewer() const { return m_textViewer; }
    // Shows a memo cell's text, or a bytes cell's hexadecimal digits, in the text viewer;
    // other cells show nothing.
    void ShowCellInViewer(const QModelIndex &index);

    void SetSqlText(const QString &text);
    QString SqlText() const;
    // Loads the file into the editor; throws "Cannot open <file>" when it cannot be read.
    void LoadSqlFile(const QString &fileName);
    // Writes the editor's text; false for an empty editor (nothing is written).
    bool SaveSqlFile(const QString &fileName);
    // Runs the selection, or the whole text when nothing is selected. A run while one is in
    // progress is refused.
    void RunNow();
    bool IsRunning() const;
    // The message memo as plain text, and the status bar's text.
    QString InfoText() const;
    QString StatusText() const;
    // Whether the grid's rows can be edited, or why not ("Read only: ...").
    QString GridModeText() const;
    // Whether the grid (true) or the message memo (false) is shown.
    bool ShowsGrid() const;

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void BuildToolBar(QToolBar *bar);
    void AddInfo(const QString &text, const QColor &color);
    void SetFirstInfoLine(const QString &text);
    void RemoveFirstInfoLine();
    void ShowGrid(bool grid);
    void PasteGrid();
    void LoadFromDialog();
    void SaveFromDialog();

    TSqlRunner *m_runner;
    QsciScintilla *m_editor;
    QStackedWidget *m_panels;
    TPanDBGrid *m_grid;
    TTextViewerForm *m_textViewer = nullptr;
    QTextEdit *m_info;
    QLabel *m_status;
    QLabel *m_gridMode;
    QAction *m_pause = nullptr;
    bool m_closeAfterRun = false;
};

} // namespace velmora
