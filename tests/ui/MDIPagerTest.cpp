// The tab strip of the MDI children: which child comes to front when a tab closes, renaming
// through the popup menu, and the box shown when a child cannot be made.
#include "GuiTestSupport.h"

#include "base/Exception.h"
#include "ui/workspace/MDIPager.h"

#include <QAction>
#include <QCoreApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace velmora;
using namespace velmora::test;

namespace {

class MDIPagerTest : public testing::Test {
protected:
    // The tab bar sits above the MDI area and starts hidden. The pager, given the host, area and
    // bar, shows the bar once it has children and hides it again when none remain.
    void SetUp() override {
        m_host = std::make_unique<QWidget>();
        auto *layout = new QVBoxLayout(m_host.get());
        m_tabs = new QTabBar(m_host.get());
        m_tabs->hide();
        m_mdi = new QMdiArea(m_host.get());
        layout->addWidget(m_tabs);
        layout->addWidget(m_mdi);
        m_pager = new TMDIPager(m_host.get(), m_mdi, m_tabs);
        m_host->resize(600, 400);
        m_host->show();
    }

    // The factory lambda makes a plain text editor as the child. AddChildForm returns the child,
    // or nullptr when making it fails, as the last test shows.
    QWidget *Add(const QString &caption) {
        return m_pager->AddChildForm([] { return new QPlainTextEdit; }, caption);
    }
    // ASSERT_NE in this void helper returns only from the helper. The calling test goes on after a
    // failed add.
    void AddThree() {
        for (const char *caption : {"one", "two", "three"})
            ASSERT_NE(Add(QString::fromLatin1(caption)), nullptr);
    }
    QStringList Captions() const {
        QStringList captions;
        for (int i = 0; i < m_tabs->count(); ++i)
            captions.append(m_tabs->tabText(i));
        return captions;
    }
    // The close as the tab's popup menu runs it; the window goes when its deletion is processed.
    void CloseByMenu(int index) {
        // PrepareTabMenu picks the tab the menu acts on, so it must run before the action is
        // triggered.
        m_pager->PrepareTabMenu(index);
        m_pager->TabMenu()->findChild<QAction *>(QStringLiteral("mniClose"))->trigger();
        // Processing deferred deletions removes the closed subwindow before the checks run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // An empty caption when no subwindow is active.
    QString FrontCaption() const {
        QMdiSubWindow *active = m_mdi->activeSubWindow();
        return active ? active->widget()->windowTitle() : QString();
    }

    std::unique_ptr<QWidget> m_host;
    QTabBar *m_tabs = nullptr;
    QMdiArea *m_mdi = nullptr;
    TMDIPager *m_pager = nullptr;
};

TEST_F(MDIPagerTest, ClosingATabBringsThePreviousOrAfterTheFirstTheLastToFront) {
    EXPECT_TRUE(m_tabs->isHidden());
    AddThree();
    EXPECT_TRUE(m_tabs->isVisible());
    EXPECT_EQ(FrontCaption(), "three");
    m_pager->ActivateChild(0);
    EXPECT_EQ(FrontCaption(), "one");

    // Tabs one, two, three with one in front: closing one leaves two, three, and three, now at
    // index 1, comes to front.
    CloseByMenu(0); // the first of three: the last comes to front
    EXPECT_EQ(Captions(), QStringList({"two", "three"}));
    EXPECT_EQ(m_tabs->currentIndex(), 1);
    EXPECT_EQ(FrontCaption(), "three");

    ASSERT_NE(Add(QStringLiteral("four")), nullptr);
    // Tabs two, three, four: closing three at index 1 brings the previous tab, two at index 0, to
    // front.
    CloseByMenu(1); // the second: the first comes to front
    EXPECT_EQ(Captions(), QStringList({"two", "four"}));
    EXPECT_EQ(m_tabs->currentIndex(), 0);
    EXPECT_EQ(FrontCaption(), "two");

    // CloseAll defers its deletions too, so they are processed before counting.
    m_pager->CloseAll();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(m_pager->PageCount(), 0);
    EXPECT_TRUE(m_mdi->subWindowList().isEmpty());
    EXPECT_TRUE(m_tabs->isHidden());
}

TEST_F(MDIPagerTest, ATabClickAndAChildActivationKeepStripAndAreaInStep) {
    AddThree();
    // A tab click activates the matching child, and activating a child selects its tab.
    m_tabs->setCurrentIndex(1);
    EXPECT_EQ(FrontCaption(), "two");
    m_mdi->setActiveSubWindow(m_mdi->subWindowList().at(2));
    EXPECT_EQ(m_tabs->currentIndex(), 2);
}

TEST_F(MDIPagerTest, RenameSetsTabAndWindowCaptionsAndBlanksChangeNothing) {
    AddThree();
    // Blank or empty input leaves the caption as it was. Other input is taken verbatim,
    // surrounding spaces included.
    const struct {
        QString typed;
        QString expected;
    } cases[] = {{QStringLiteral("   "), QStringLiteral("two")},
                 {QString(), QStringLiteral("two")},
                 {QStringLiteral(" orders query "), QStringLiteral(" orders query ")}};
    for (const auto &c : cases) {
        QString shownCurrent;
        // The dialog shows the current name, and the answerer records it before typing into
        // edtNewName and pressing OK.
        TModalAnswerer answer(
            {{QStringLiteral("Rename Tab Name"), [&](QWidget *dialog) {
                  shownCurrent = FindWidget(dialog, "lblCurrentName")->property("text").toString();
                  TModalAnswerer::Fill(QStringLiteral("edtNewName"), c.typed,
                                       TModalAnswerer::Press(QStringLiteral("OK")))(dialog);
              }}});
        m_pager->PrepareTabMenu(1);
        m_pager->TabMenu()->findChild<QAction *>(QStringLiteral("mniRename"))->trigger();
        EXPECT_TRUE(answer.Pending().isEmpty());
        EXPECT_EQ(shownCurrent, "two");
        EXPECT_EQ(m_tabs->tabText(1), c.expected) << c.typed.toStdString();
        // The child's window title changes together with its tab text.
        EXPECT_EQ(m_pager->ChildOfTab(1)->windowTitle(), c.expected);
    }
}

TEST_F(MDIPagerTest, RenameDialogPicture) {
    AddThree();
    TModalAnswerer answer(
        {{QStringLiteral("Rename Tab Name"),
          TModalAnswerer::Picture(TModalAnswerer::Press(QStringLiteral("Cancel")))}});
    m_pager->PrepareTabMenu(0);
    // RenameTab is called directly rather than through the menu action. Cancel leaves the caption
    // unchanged.
    m_pager->RenameTab();
    EXPECT_TRUE(answer.Pending().isEmpty());
    EXPECT_EQ(m_tabs->tabText(0), "one");
}

TEST_F(MDIPagerTest, AFormThatCannotBeMadeShowsTheSystemErrorBoxAndAddsNoTab) {
    TModalAnswerer answer(
        {{QStringLiteral("System Error"), TModalAnswerer::Press(QStringLiteral("OK"))}});
    // The factory throws instead of returning a widget. AddChildForm shows the "System Error" box,
    // whose message includes the exception text, and returns nullptr.
    QWidget *form = m_pager->AddChildForm(
        []() -> QWidget * { throw EVelmora(QStringLiteral("no memory for the editor")); },
        QStringLiteral("broken"));
    EXPECT_EQ(form, nullptr);
    ASSERT_EQ(answer.Messages().size(), 1);
    EXPECT_TRUE(answer.Messages()[0].startsWith(
        "Form create error, please send mail to support@velmora.invalid!"));
    EXPECT_TRUE(answer.Messages()[0].contains("no memory for the editor"));
    // A failed create adds no page, and the tab bar stays hidden.
    EXPECT_EQ(m_pager->PageCount(), 0);
    EXPECT_TRUE(m_tabs->isHidden());
}

} // namespace
