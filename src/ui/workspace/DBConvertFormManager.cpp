/*
 * Creates SQL child windows for a database side through an owned MDI pager and casts each child
 * back to TSqlForm. Each Open method passes the pager a factory that builds the form, plus a
 * caption. OpenTableData also fills in and runs the window's statement. The remaining methods pass
 * page counting, activation and closing straight through to the pager.
 */
#include "DBConvertFormManager.h"

#include "MDIPager.h"
#include "SqlForm.h"

#include <QFileInfo>

namespace velmora {

TDBConvertFormManager::TDBConvertFormManager(QWidget *mainForm, QMdiArea *mdi, QTabBar *tabs)
    : QObject(mainForm), m_pager(new TMDIPager(mainForm, mdi, tabs)) {}

TDBConvertFormManager::~TDBConvertFormManager() = default;

TSqlForm *TDBConvertFormManager::OpenSqlWindow(TDBObjectFactory *side, const QString &titlePrefix) {
    // The cast holds because the factory handed to AddChildForm only ever builds a TSqlForm.
    return static_cast<TSqlForm *>(m_pager->AddChildForm([side] { return new TSqlForm(side); },
                                                         titlePrefix + QStringLiteral(" Query")));
}

TSqlForm *TDBConvertFormManager::OpenSqlFile(TDBObjectFactory *side, const QString &fileName,
                                             const QString &titlePrefix) {
    // The file is read while the window is made, so a file that cannot be read adds no tab.
    return static_cast<TSqlForm *>(m_pager->AddChildForm(
        [side, fileName] {
            // The unique_ptr deletes the form if LoadSqlFile throws, so a half-built window is
            // never handed to the pager.
            auto form = std::make_unique<TSqlForm>(side);
            form->LoadSqlFile(fileName);
            return form.release();
        },
        titlePrefix + QLatin1Char(' ') + QFileInfo(fileName).fileName()));
}

TSqlForm *TDBConvertFormManager::OpenTableData(TDBObjectFactory *side, const QString &statement,
                                               const QString &titlePrefix) {
    // The caption repeats the whole statement, so with prefix "Source" and "SELECT * FROM t" the
    // tab reads "Source SELECT * FROM t".
    auto *form = static_cast<TSqlForm *>(m_pager->AddChildForm(
        [side] { return new TSqlForm(side); }, titlePrefix + QLatin1Char(' ') + statement));
    // The pager may return null, so the statement is set and run only on a form that exists.
    if (form) {
        form->SetSqlText(statement);
        form->RunNow();
    }
    return form;
}

int TDBConvertFormManager::PageCount() const {
    return m_pager->PageCount();
}

void TDBConvertFormManager::ActivateChild(int index) {
    m_pager->ActivateChild(index);
}

void TDBConvertFormManager::CloseAll() {
    m_pager->CloseAll();
}

} // namespace velmora
