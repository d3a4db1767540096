// The main window's logon: the source and the target side's logon forms on two tabs.
#pragma once

#include <QDialog>

class QPushButton;
class QTabWidget;

namespace velmora {

class TDBLogonForm;
class TDBObjectFactory;

class TTessaroLogonForm : public QDialog {
    Q_OBJECT
public:
    // Embeds each side's logon form, made by the side's DB type ("UMysqlLogonForm...").
    TTessaroLogonForm(TDBObjectFactory *source, TDBObjectFactory *target,
                      QWidget *parent = nullptr);

    // Shows the dialog modally; true only when both sides are connected afterwards.
    bool ExecuteLogon();

    TDBLogonForm *SourceForm() const { return m_sourceForm; }
    TDBLogonForm *TargetForm() const { return m_targetForm; }

    // "Ok": closes only when both sides are connected, else brings the first unconnected
    // side's tab forward with "Please log on to source/target <provider>".
    void OkClicked();

protected:
    void showEvent(QShowEvent *event) override;

private:
    TDBLogonForm *EmbedForm(TDBObjectFactory *factory, const QString &role, const QString &tabName,
                            const QString &captionSuffix);
    void ShowHelp();

    TDBObjectFactory *m_source;
    TDBObjectFactory *m_target;
    QTabWidget *m_pgcDB;
    TDBLogonForm *m_sourceForm = nullptr;
    TDBLogonForm *m_targetForm = nullptr;
};

} // namespace velmora
