// Opens the workspace's child windows: SQL windows of either side as MDI children with a tab on
// the strip above the MDI area.
#pragma once

#include <QObject>
#include <QString>

class QMdiArea;
class QTabBar;

namespace velmora {

class TDBObjectFactory;
class TMDIPager;
class TSqlForm;

class TDBConvertFormManager : public QObject {
    Q_OBJECT
public:
    // Drives the main form's MDI area and tab strip; the pager is owned.
    TDBConvertFormManager(QWidget *mainForm, QMdiArea *mdi, QTabBar *tabs);
    ~TDBConvertFormManager() override;

    TMDIPager *Pager() const { return m_pager; }

    // A new SQL window on the side: caption titlePrefix + " Query".
    TSqlForm *OpenSqlWindow(TDBObjectFactory *side, const QString &titlePrefix);
    // The file loaded into a new SQL window: caption titlePrefix + " " + the file's name.
    TSqlForm *OpenSqlFile(TDBObjectFactory *side, const QString &fileName,
                          const QString &titlePrefix);
    // A new SQL window that runs statement at once: caption titlePrefix + " " + statement.
    TSqlForm *OpenTableData(TDBObjectFactory *side, const QString &statement,
                            const QString &titlePrefix);

    int PageCount() const;
    void ActivateChild(int index);
    void CloseAll();

private:
    TMDIPager *m_pager;
};

} // namespace velmora
