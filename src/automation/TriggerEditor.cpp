/*
 * Edits one schedule trigger with a kind combo box, start time and date rows, and a stacked page
 * for each kind. The combo index, the page index and the TTriggerKind value are one number, so
 * captions, pages and enum order must agree. SetTrigger fills every control from a TTaskTrigger,
 * and Trigger reads back only the fields the current kind uses. The combo's change handler and
 * SetKind keep the visible page in step and hide the start rows for AtStartup.
 */
#include "TriggerEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace velmora {

namespace {
// Monday comes first; box i matches bit 1 << i of WeekDays, and the name also gives the checkbox
// object name ("chkMon").
const char *const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
const char *const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                               "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
} // namespace

// Kind() casts the combo index straight to TTriggerKind, so reordering these captions changes
// which kind gets stored.
QStringList TTriggerEditor::KindCaptions() {
    // Cron offers no logon, idle or session triggers; the first five kinds remain.
    return {QStringLiteral("One time only"), QStringLiteral("Daily"), QStringLiteral("Weekly"),
            QStringLiteral("Monthly"), QStringLiteral("Wen my computer starts")};
}

TTriggerEditor::TTriggerEditor(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("TriggerEditor"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);

    m_kindRow = new QWidget(this);
    auto *kindLayout = new QHBoxLayout(m_kindRow);
    kindLayout->setContentsMargins(0, 0, 0, 0);
    m_cboKind = new QComboBox(m_kindRow);
    m_cboKind->setObjectName(QStringLiteral("cboScheduleKind"));
    m_cboKind->addItems(KindCaptions());
    auto *kindLabel = new QLabel(QStringLiteral("Schedule &Task:"), m_kindRow);
    kindLabel->setBuddy(m_cboKind);
    kindLayout->addWidget(kindLabel);
    kindLayout->addWidget(m_cboKind, 1);
    layout->addWidget(m_kindRow);

    m_startRows = new QWidget(this);
    auto *form = new QFormLayout(m_startRows);
    form->setContentsMargins(0, 0, 0, 0);
    m_tmeStart = new QTimeEdit(m_startRows);
    m_tmeStart->setObjectName(QStringLiteral("tmeStart"));
    m_tmeStart->setDisplayFormat(QStringLiteral("HH:mm"));
    m_dteStart = new QDateEdit(m_startRows);
    m_dteStart->setObjectName(QStringLiteral("dteStart"));
    m_dteStart->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    m_dteStart->setCalendarPopup(true);
    // A new editor starts at the current moment unless SetTrigger later supplies a valid Start.
    const QDateTime now = QDateTime::currentDateTime();
    m_tmeStart->setTime(now.time());
    m_dteStart->setDate(now.date());
    form->addRow(QStringLiteral("Start t&ime:"), m_tmeStart);
    form->addRow(QStringLiteral("Start d&ate:"), m_dteStart);
    layout->addWidget(m_startRows);

    m_details = new QStackedWidget(this);
    m_details->setObjectName(QStringLiteral("pgDetails"));
    // One time only: the date and time say it all.
    m_details->addWidget(new QWidget(m_details));
    // Daily.
    auto *daily = new QGroupBox(QStringLiteral("Perform this task"), m_details);
    auto *dailyRow = new QHBoxLayout(daily);
    m_spnDays = new QSpinBox(daily);
    m_spnDays->setObjectName(QStringLiteral("spnDays"));
    // setValue clamps a stored DaysInterval outside 1..31 into this range.
    m_spnDays->setRange(1, 31);
    dailyRow->addWidget(new QLabel(QStringLiteral("Every"), daily));
    dailyRow->addWidget(m_spnDays);
    dailyRow->addWidget(new QLabel(QStringLiteral("day(s) of the month"), daily));
    dailyRow->addStretch(1);
    m_details->addWidget(daily);
    // Weekly.
    auto *weekly = new QGroupBox(QStringLiteral("Select the day(s) of the week"), m_details);
    auto *weekGrid = new QGridLayout(weekly);
    for (int i = 0; i < 7; ++i) {
        m_chkDays[i] = new QCheckBox(QString::fromLatin1(kDays[i]), weekly);
        m_chkDays[i]->setObjectName(QStringLiteral("chk") + QString::fromLatin1(kDays[i]));
        // Four boxes per row: Mon to Thu on row 0, Fri to Sun on row 1.
        weekGrid->addWidget(m_chkDays[i], i / 4, i % 4);
    }
    m_details->addWidget(weekly);
    // Monthly.
    auto *monthly = new QGroupBox(QStringLiteral("Select the day and the months"), m_details);
    auto *monthGrid = new QGridLayout(monthly);
    m_spnMonthDay = new QSpinBox(monthly);
    m_spnMonthDay->setObjectName(QStringLiteral("spnMonthDay"));
    m_spnMonthDay->setRange(1, 31);
    monthGrid->addWidget(new QLabel(QStringLiteral("D&ay"), monthly), 0, 0);
    monthGrid->addWidget(m_spnMonthDay, 0, 1);
    for (int m = 0; m < 12; ++m) {
        m_chkMonths[m] = new QCheckBox(QString::fromLatin1(kMonths[m]), monthly);
        m_chkMonths[m]->setObjectName(QStringLiteral("chk") + QString::fromLatin1(kMonths[m]));
        // Every month starts checked, so a fresh monthly trigger runs in all twelve.
        m_chkMonths[m]->setChecked(true);
        // Row 0 holds the day spin box, and the months fill rows 1 and 2, six to a row; Jul (m =
        // 6) lands at row 2, column 0.
        monthGrid->addWidget(m_chkMonths[m], 1 + m / 6, m % 6);
    }
    m_details->addWidget(monthly);
    // At start-up.
    auto *startup =
        new QLabel(QStringLiteral("The task runs each time the computer starts."), m_details);
    startup->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_details->addWidget(startup);
    layout->addWidget(m_details);
    layout->addStretch(1);

    // dayOfWeek gives 1 for Monday through 7 for Sunday, so a Wednesday (3) checks box index 2.
    m_chkDays[now.date().dayOfWeek() - 1]->setChecked(true);
    m_spnMonthDay->setValue(now.date().day());

    // setCurrentIndex emits this signal only when the index really changes, which is why SetKind
    // repeats the same page and visibility updates.
    connect(m_cboKind, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_details->setCurrentIndex(index);
        m_startRows->setVisible(TTriggerKind(index) != TTriggerKind::AtStartup);
    });
}

void TTriggerEditor::SetKindChoosable(bool choosable) {
    // Only hides the label and combo row; the combo still holds the kind, so Kind() keeps working.
    m_kindRow->setVisible(choosable);
}

void TTriggerEditor::SetKind(TTriggerKind kind) {
    m_cboKind->setCurrentIndex(int(kind));
    m_details->setCurrentIndex(int(kind));
    m_startRows->setVisible(kind != TTriggerKind::AtStartup);
}

TTriggerKind TTriggerEditor::Kind() const {
    return TTriggerKind(m_cboKind->currentIndex());
}

void TTriggerEditor::SetTrigger(const TTaskTrigger &t) {
    SetKind(t.Kind);
    // An invalid Start keeps whatever the controls already show, which is the construction-time
    // "now" for a fresh editor.
    if (t.Start.isValid()) {
        m_tmeStart->setTime(t.Start.time());
        m_dteStart->setDate(t.Start.date());
    }
    m_spnDays->setValue(t.DaysInterval);
    // For example, WeekDays 5 (bits 0 and 2) checks Mon and Wed and unchecks the rest.
    for (int i = 0; i < 7; ++i)
        m_chkDays[i]->setChecked(t.WeekDays & (1 << i));
    // Only the first month day is shown, and Trigger writes back a one-element list, so any
    // further days are lost on a round trip.
    if (!t.MonthDays.isEmpty())
        m_spnMonthDay->setValue(t.MonthDays.constFirst());
    // Bit m is month m + 1: 1 << 11 checks Dec.
    for (int m = 0; m < 12; ++m)
        m_chkMonths[m]->setChecked(t.Months & (1 << m));
}

TTaskTrigger TTriggerEditor::Trigger() const {
    // Only what the kind uses; the other fields keep their defaults.
    TTaskTrigger t;
    t.Kind = Kind();
    const QTime time = m_tmeStart->time();
    // Seconds and milliseconds are dropped, so 09:30:45 is stored as 09:30.
    t.Start = QDateTime(m_dteStart->date(), QTime(time.hour(), time.minute()));
    switch (t.Kind) {
    case TTriggerKind::Daily:
        t.DaysInterval = m_spnDays->value();
        break;
    case TTriggerKind::Weekly:
        for (int i = 0; i < 7; ++i)
            if (m_chkDays[i]->isChecked())
                t.WeekDays |= 1 << i;
        break;
    case TTriggerKind::Monthly:
        t.MonthDays = {m_spnMonthDay->value()};
        // Cleared first so that only the checked months end up set.
        t.Months = 0;
        for (int m = 0; m < 12; ++m)
            if (m_chkMonths[m]->isChecked())
                t.Months |= 1 << m;
        break;
    // One time only and at start-up carry just Kind and Start.
    default:
        break;
    }
    return t;
}

} // namespace velmora
