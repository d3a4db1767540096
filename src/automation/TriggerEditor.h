// The details of one schedule: kind, start date and time, and the days it runs on. Shared by the
// new-task wizard and the task properties.
#pragma once

#include "TaskScheduler.h"

#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QSpinBox;
class QStackedWidget;
class QTimeEdit;

namespace velmora {

class TTriggerEditor : public QWidget {
    Q_OBJECT
public:
    explicit TTriggerEditor(QWidget *parent = nullptr);

    // The schedule kinds as the lists show them: "One time only", "Daily", ...
    static QStringList KindCaptions();

    // Without the kind box the kind is set by the caller (the wizard's schedule list).
    void SetKindChoosable(bool choosable);
    void SetKind(TTriggerKind kind);
    TTriggerKind Kind() const;

    void SetTrigger(const TTaskTrigger &trigger);
    TTaskTrigger Trigger() const;

private:
    QComboBox *m_cboKind;
    QWidget *m_kindRow;
    QTimeEdit *m_tmeStart;
    QDateEdit *m_dteStart;
    QWidget *m_startRows;
    QStackedWidget *m_details;
    QSpinBox *m_spnDays;
    QCheckBox *m_chkDays[7];
    QSpinBox *m_spnMonthDay;
    QCheckBox *m_chkMonths[12];
};

} // namespace velmora
