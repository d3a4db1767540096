/*
 * Implements the wizard's view and controller machinery: looking up the session object factory,
 * dispatching registered control events on a view unless it is muted, and running load, save and
 * validate over a controller and its sub-controllers. Changes travel upward: a view's DoChange
 * reaches its controller's ViewChanged, which saves and calls NotifyChange, and each
 * sub-controller's OnChange is wired to its parent's NotifyChange.
 */
#include "WizardFramework.h"

#include "base/log/Log.h"
#include "session/ConvertGlobalStore.h"
#include "session/DataConvertModel.h"
#include "session/SessionObjectFactory.h"

#include <QApplication>
#include <QMessageBox>

namespace velmora {

// The dynamic_cast makes a factory of any other class count as absent, so it throws just as when
// none is set.
TConvertSessionObjectFactory &WizardSessionFactory() {
    auto *factory =
        dynamic_cast<TConvertSessionObjectFactory *>(ConvertGlobalStore::SessionObjectFactory);
    if (!factory)
        throw EVelmora(QStringLiteral("No session object factory."));
    return *factory;
}

// Views

TDataConvertView::~TDataConvertView() = default;

void TDataConvertView::DoChange() {
    if (!Muted() && OnChange)
        OnChange();
}

// Unknown keys and keys whose handler is empty are ignored, as is every event while the view is
// muted.
void TDataConvertView::Fire(const QString &key) {
    if (Muted())
        return;
    const auto it = m_events.constFind(key);
    if (it != m_events.constEnd() && *it)
        (*it)();
}

// With a focus control the box is parented to that control's window and the focus is put back
// after the box closes; without one it sits over whatever window is active.
void TDataConvertView::Inform(const QString &message, QWidget *focus) {
    QWidget *parent = focus ? focus->window() : QApplication::activeWindow();
    QMessageBox::information(parent, QApplication::applicationDisplayName(), message);
    if (focus)
        focus->setFocus();
}

// Controllers

TDataConvertController::~TDataConvertController() = default;

// InitUI must run first because it creates the view; the view's OnChange is then replaced by the
// hook into ViewChanged. Sub-controllers get their UI last, so they see their parent's view
// already built.
void TDataConvertController::SetUIPackage(TUIPackage *package) {
    m_package = package;
    InitUI();
    if (m_view)
        m_view->OnChange = [this] { ViewChanged(); };
    InitUIForSubControllers();
}

// The base version accepts only a controller without sub-controllers; one that has any must
// override this to hand each its package part, or binding throws naming the class.
void TDataConvertController::InitUIForSubControllers() {
    if (!m_subControllers.empty())
        throw EVelmora(QStringLiteral("Should inherited InitUIForSubControllers for ") +
                       ClassName());
}

// Only this level's view is muted while LoadOptions fills it; each sub-controller mutes its own
// view in its own call. Any std::exception is logged with the class name and its message, and
// replaced by a generic error, so the caller sees only "Can not load session".
void TDataConvertController::LoadSessionOptions() {
    try {
        {
            TMutedView muted(m_view.get());
            LoadOptions();
        }
        for (const auto &sub : m_subControllers)
            sub->LoadSessionOptions();
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(QStringLiteral("Class: ") + ClassName() +
                                    QStringLiteral(".LoadSessionOptions, ") + exceptionMessage(e));
        throw EVelmora(QStringLiteral("Can not load session"));
    }
}

// Sub-controllers save before this level, so SaveOptions sees their parts already written into the
// options.
void TDataConvertController::SaveSessionOptions() {
    try {
        for (const auto &sub : m_subControllers)
            sub->SaveSessionOptions();
        SaveOptions();
    } catch (const std::exception &e) {
        TLog::GlobalLogger()->error(QStringLiteral("Class: ") + ClassName() +
                                    QStringLiteral(".SaveSessionOptions, ") + exceptionMessage(e));
        throw EVelmora(QStringLiteral("Can not save session"));
    }
}

// Stops at the first failure, so a view whose CheckInput fails is never followed by Check or by
// the sub-controllers' checks.
bool TDataConvertController::Validate() {
    if (m_view && !m_view->CheckInput())
        return false;
    if (!Check())
        return false;
    for (const auto &sub : m_subControllers)
        if (!sub->Validate())
            return false;
    return true;
}

void TDataConvertController::SaveAndNotify() {
    SaveSessionOptions();
    NotifyChange();
}

// With no listener, nothing happens at all, not even AfterLoad on the options object.
void TDataConvertController::NotifyChange() {
    if (!OnChange)
        return;
    if (m_options)
        m_options->AfterLoad();
    OnChange();
}

// Reached from the view's OnChange, so it runs only for unmuted user edits; the values are stored
// before the owner is told.
void TDataConvertController::ViewChanged() {
    SaveOptions();
    NotifyChange();
}

// Overwrites any OnChange the sub-controller had and takes ownership of it; its changes then reach
// this level's owner through NotifyChange.
void TDataConvertController::AddSubController(std::unique_ptr<TDataConvertController> controller) {
    controller->OnChange = [this] { NotifyChange(); };
    m_subControllers.push_back(std::move(controller));
}

} // namespace velmora
