// What the whole-wizard tests share: both test servers logged on, the wizard's classes, the
// program's session object factory and session manager (answering through the real dialogs),
// and short ways to reach and work a page's controls by name.
#pragma once

#include "../engine/convert/ConvertFixture.h"
#include "GuiTestSupport.h"
#include "session/SessionObjectFactory.h"
#include "session/files/SessionManager.h"
#include "ui/wizard/SessionSaveDlg.h"
#include "ui/wizard/WizardClassInit.h"

#include <QComboBox>
#include <QPushButton>

namespace velmora::test {

class TWizardFixture : public TConvertFixture {
protected:
    static void SetUpTestSuite() {
        TConvertFixture::SetUpTestSuite();
        RegisterWizardClasses();
    }

    void SetUp() override {
        TConvertFixture::SetUp();
        ConvertGlobalStore::SessionObjectFactory = &m_factory;
        m_manager.SetPrompts(&m_prompts);
        ConvertGlobalStore::SessionManager = &m_manager;
    }

    void TearDown() override {
        ConvertGlobalStore::SessionManager = nullptr;
        ConvertGlobalStore::SessionObjectFactory = nullptr;
        TConvertFixture::TearDown();
    }

    template <class T> static T *Control(QWidget *page, const char *name) {
        auto *w = qobject_cast<T *>(FindWidget(page, QString::fromLatin1(name)));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    static void Press(QWidget *page, const char *name) {
        if (auto *b = Control<QPushButton>(page, name))
            b->click();
    }
    static void Choose(QWidget *page, const char *name, const QString &text) {
        auto *combo = Control<QComboBox>(page, name);
        ASSERT_NE(combo, nullptr);
        const int i = combo->findText(text);
        ASSERT_GE(i, 0) << name << " lacks " << text.toStdString();
        combo->setCurrentIndex(i);
    }

    qint64 DestCount(const QString &table) {
        return selectRows(*m_dest->Connection(),
                          QStringLiteral("select count(*) from dbo.[%1]").arg(table))
            .value(0)
            .value(0)
            .toLongLong();
    }

    TTessaroSessionObjectFactory m_factory;
    TSessionManager m_manager;
    TSessionDialogPrompts m_prompts;
};

} // namespace velmora::test
