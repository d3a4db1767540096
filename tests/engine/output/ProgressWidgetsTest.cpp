// The widget views of the outputers: the execute dialog's progress outputer and the item grid.
#include "TestServers.h"

#include "engine/convert/ConvertStatus.h"
#include "engine/output/ProgressBatchOutputer.h"
#include "ui/progress/GUIProgressMonitor.h"
#include "ui/progress/GridBatchOutputer.h"
#include "ui/progress/ProgressConvertOutputer.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QRegularExpression>
#include <QTableWidget>
#include <gtest/gtest.h>

using namespace velmora;

namespace {

// One QApplication is made for the whole suite if none exists yet. argc, argv and the application
// are static, so they stay alive across all tests, as QApplication needs its arguments to outlive
// it.
class Widgets : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char name[] = "ui_progress_tests";
            static char *argv[] = {name, nullptr};
            static QApplication app(argc, argv);
        }
    }
};

class ProgressOutputer : public Widgets {
protected:
    // Every test gets fresh widgets and a fresh status. The status events are hooked here, so a
    // test only sets fields and fires events.
    void SetUp() override {
        out.Attach(&bar, &message, &view, &percent, &statusLabel);
        out.SetStatus(&status);
        out.HookEvents();
    }

    // These members are declared before out, so they are built before it and destroyed after it.
    // The outputer never holds widgets or a status that are already gone.
    QProgressBar bar;
    QLabel message, percent, statusLabel;
    QPlainTextEdit view;
    TConvertStatus status;
    TProgressConvertOutputer out;
};

} // namespace

// StartRun gives the bar a maximum of 1000. The step for 1000 rows is 100, so only counts that
// land on a multiple of 100 update the bar, the percent and the message.
TEST_F(ProgressOutputer, EndLineAndStatusOfAnItemWithRejectedRows) {
    status.TotalRows = 1000;
    status.SourceDescription = QStringLiteral("From Table: shop.orders");
    status.DestDescription = QStringLiteral("To Table: dbo.orders");
    status.StartRun();
    EXPECT_EQ(bar.maximum(), 1000);
    EXPECT_EQ(out.Monitor().Step(), 100);

    status.ConvertedRows = 250; // not a multiple of the step: nothing moves
    TConvertStatus::Fire(status.OnProgress, status);
    EXPECT_EQ(bar.value(), 0);
    status.ConvertedRows = 300;
    TConvertStatus::Fire(status.OnProgress, status);
    EXPECT_EQ(bar.value(), 300);
    EXPECT_EQ(percent.text(), "30 %");
    EXPECT_TRUE(
        message.text().startsWith(QStringLiteral("300 records / 1000 records    Elapsed: ")));

    status.ErrorRows = 3;
    status.LastError = QStringLiteral("Write Data Error, at:  Row 7");
    TConvertStatus::Fire(status.OnError, status);
    status.TerminateReason = QStringLiteral("Maxinum error count (2) exceeded. ");
    TConvertStatus::Fire(status.OnTerminate, status);
    status.ConvertedRows = 997;
    status.EndRun();

    // In this view the end line separates its parts with commas and includes both descriptions,
    // unlike the log's end line. The text view holds only the error and this end line, not the
    // progress texts.
    const QRegularExpression end(QStringLiteral(
        R"(^997 records,    Elapsed: \d\d:\d\d:\d\d\.\d{3}\.    From Table: shop\.orders,    )"
        R"(To Table: dbo\.orders\.    3 rows can not convert\.$)"));
    EXPECT_TRUE(end.match(message.text()).hasMatch()) << message.text().toStdString();
    EXPECT_EQ(view.toPlainText().split(QLatin1Char('\n')),
              (QStringList{"Write Data Error, at:  Row 7", message.text()}));
    EXPECT_EQ(bar.value(), 997);
    EXPECT_EQ(percent.text(), "100 %");
    // A stop reason puts the error prefix before it in the status label, and the tooltip repeats
    // the same text.
    EXPECT_EQ(statusLabel.text(), "Error, please see log.    Maxinum error count (2) exceeded. ");
    EXPECT_EQ(statusLabel.toolTip(), statusLabel.text());

    // Clear empties the text view and the message and sets the bar back to 0.
    out.Clear();
    EXPECT_TRUE(view.toPlainText().isEmpty());
    EXPECT_TRUE(message.text().isEmpty());
    EXPECT_EQ(bar.value(), 0);
}

// With an unknown total the step is 1, so each of the 42 events moves the bar. The maximum stays
// one above the value (43 at 42), so the bar never reads full. The percent stays blank.
TEST_F(ProgressOutputer, UnknownTotalShowsCountOnly) {
    status.TotalRows = -1;
    status.StartRun();
    for (int n = 1; n <= 42; ++n) {
        status.ConvertedRows = n;
        TConvertStatus::Fire(status.OnProgress, status);
    }
    EXPECT_TRUE(percent.text().isEmpty());
    EXPECT_EQ(bar.value(), 42);
    EXPECT_EQ(bar.maximum(), 43);
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral(
                R"(^42 records / > 42 records    Elapsed: \d\d:\d\d:\d\d    Remaining: 00:00:00$)"))
            .match(message.text())
            .hasMatch())
        << message.text().toStdString();
    // FixTotal then EndRun sets the maximum to the count reached, 42. No error or stop reason was
    // set, so the status label stays empty.
    status.FixTotal();
    status.EndRun();
    EXPECT_EQ(bar.maximum(), 42);
    EXPECT_EQ(bar.value(), 42);
    EXPECT_TRUE(statusLabel.text().isEmpty());
}

// Column 0 holds the source names, columns 1 and 2 get the status and the row count, and column 3
// gets the destination. Row 1's destination cell is a combo box rather than an item.
TEST_F(Widgets, GridBatchOutputerFindsRowsAndShowsStatus) {
    QTableWidget grid(3, 4);
    const char *sources[] = {"customers", "orders", "Orders_old"};
    for (int r = 0; r < 3; ++r)
        grid.setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(sources[r])));
    auto *combo = new QComboBox;
    combo->addItem(QStringLiteral("dbo.other"));
    grid.setCellWidget(1, 3, combo);

    TGridBatchOutputer out;
    out.DestColumn = 3;
    out.AttachGrid(&grid);
    out.StartBatch();

    out.SetSourceItem(QStringLiteral("Orders")); // no exact match: found ignoring case
    // "Orders" lands on row 1 ("orders") and not on row 2 ("Orders_old"), so the whole name is
    // matched, only without case.
    EXPECT_EQ(out.Row(), 1);
    out.SetItemStatus(QStringLiteral("Partly"));
    out.SetConvertedCount(997);
    out.SetDestItem(QStringLiteral("dbo.orders"));
    EXPECT_EQ(grid.item(1, 1)->text(), "Partly");
    EXPECT_EQ(grid.item(1, 2)->text(), "997");
    // A destination missing from the combo is added and selected, so the combo goes from one entry
    // to two.
    EXPECT_EQ(combo->currentText(), "dbo.orders");
    EXPECT_EQ(combo->count(), 2);

    out.SetSourceItem(QStringLiteral("missing")); // the row stays
    EXPECT_EQ(out.Row(), 1);
    out.SetSourceItem(QStringLiteral("customers"));
    out.SetDestItem(QStringLiteral("dbo.customers"));
    // Row 0 has no combo, so its destination is written as the text of the item in column 3.
    EXPECT_EQ(grid.item(0, 3)->text(), "dbo.customers");

    // A new batch empties the status and count cells but leaves the source names in place.
    out.StartBatch();
    EXPECT_TRUE(grid.item(1, 1)->text().isEmpty());
    EXPECT_TRUE(grid.item(1, 2)->text().isEmpty());

    const struct {
        const char *status;
        QRgb rgb;
    } colours[] = {{"Failed", qRgb(255, 0, 0)},
                   {"Partly", qRgb(128, 0, 128)},
                   {"Success", qRgb(0, 128, 0)},
                   {"Skipped", qRgb(128, 128, 0)}};
    for (const auto &c : colours)
        EXPECT_EQ(TGridBatchOutputer::StatusColor(QString::fromLatin1(c.status)).rgb(), c.rgb)
            << c.status;
}

// The factory builds a batch outputer over the bar and labels with "tables" as the unit. The bar
// counts items, and the two failed items are left out: 8 of 10, shown as 80 %. The message ends
// with the total records.
TEST_F(Widgets, ProgressBatchOutputerMovesTheBarByItems) {
    QProgressBar bar;
    QLabel message, percent, statusLabel;
    const auto out = NewGUIProgressBatchOutputer(&bar, &message, QStringLiteral("tables"), &percent,
                                                 &statusLabel);
    out->StartBatch();
    out->SetItemCount(10);
    for (int i = 0; i < 10; ++i) {
        out->SetSourceItem(QStringLiteral("t%1").arg(i));
        out->SetItemStatus(i < 2 ? QStringLiteral("Failed") : QStringLiteral("Success"));
        out->SetDestItem(QStringLiteral("dbo.t%1").arg(i));
    }
    out->SetTotalRecords(1234);
    EXPECT_EQ(bar.maximum(), 10);
    EXPECT_EQ(bar.value(), 8);
    EXPECT_EQ(percent.text(), "80 %");
    EXPECT_TRUE(message.text().startsWith(QStringLiteral("8 tables / 10 tables    Elapsed: ")));
    EXPECT_TRUE(message.text().endsWith(QStringLiteral("    Total Records: 1234")));
}
