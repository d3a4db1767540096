// The wizard's model-view-controller machinery: UI packages find a page's controls by name,
// views wrap those controls and report user changes, controllers move values between views and
// the session's options objects, validate, and tell their neighbours about changes.
#pragma once

#include "base/Exception.h"
#include "base/RttiUtil.h"
#include "session/DataConvertModel.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

namespace velmora {

class TDataConvertModel;
class TSourceOptions;
class TSourceSetOptions;
class TDestOptions;
class TConvertSession;
class TConvertSessionObjectFactory;

// The program's session object factory; throws when none is set.
TConvertSessionObjectFactory &WizardSessionFactory();

// An object made by name, as the class the caller expects (null stays null); another class
// raises the cast error naming base.
template <class T> std::unique_ptr<T> TakeAs(std::unique_ptr<TObject> object, const char *base) {
    if (!object)
        return nullptr;
    if (auto *typed = dynamic_cast<T *>(object.get())) {
        object.release();
        return std::unique_ptr<T>(typed);
    }
    throw TRttiUtil::CastError(QStringLiteral("TObject"), QString::fromLatin1(base),
                               object->ClassName());
}

// Knows control names only; Attach looks the controls up in a page and keeps them.
class TUIPackage : public TObject {
public:
    virtual void Attach(QWidget *form) = 0;
    // The page the package was last attached to (null before).
    QWidget *Form() const { return m_form; }

    // A control by objectName below form; throws "Can not find '<name>' in '<form name>'".
    template <class T> static T *Find(QWidget *form, const QString &name) {
        if (T *found = FindOptional<T>(form, name))
            return found;
        throw EVelmora(QStringLiteral("Can not find '") + name + QStringLiteral("' in '") +
                       (form ? form->objectName() : QString()) + QLatin1Char('\''));
    }
    // The same, null when the page has no such control.
    template <class T> static T *FindOptional(QWidget *form, const QString &name) {
        if (!form)
            return nullptr;
        if (form->objectName() == name)
            return qobject_cast<T *>(form);
        return form->findChild<T *>(name);
    }

protected:
    QPointer<QWidget> m_form;
};

// A package part; the plain class stands for "no controls" (a page area a chain lacks).
class TPartUIPackage : public TUIPackage {
public:
    void Attach(QWidget *form) override { m_form = form; }
};

// Wraps the controls of one page area. Control events are registered with RegisterEvent and
// run only while the view is not muted, so filling controls from options never fires the
// page's own change logic.
class TDataConvertView {
public:
    virtual ~TDataConvertView();

    // Raised (through DoChange) when the user changed something.
    std::function<void()> OnChange;

    // Connects signal of control to handler under the key "<control name>.<event>"; the
    // handler is skipped while events are muted.
    template <class Control, class Signal>
    void RegisterEvent(Control *control, Signal signal, const QString &eventName,
                       std::function<void()> handler) {
        if (!control)
            return;
        const QString key = control->objectName() + QLatin1Char('.') + eventName;
        m_events.insert(key, handler);
        QObject::connect(control, signal, &m_context, [this, key] { Fire(key); });
    }
    void MuteEvents() { ++m_muted; }
    void UnmuteEvents() {
        if (m_muted > 0)
            --m_muted;
    }
    bool Muted() const { return m_muted > 0; }
    // Raises OnChange unless muted.
    void DoChange();
    // False blocks Next; the view shows its own message first.
    virtual bool CheckInput() { return true; }
    // The registered event keys, for diagnosis.
    QStringList EventKeys() const { return m_events.keys(); }

protected:
    // Shows a plain information box over the page and focuses control (when given).
    static void Inform(const QString &message, QWidget *focus = nullptr);

private:
    void Fire(const QString &key);

    QObject m_context; // owns the connections; they end with the view
    QHash<QString, std::function<void()>> m_events;
    int m_muted = 0;
};

// Mutes a view for the life of the guard.
class TMutedView {
public:
    explicit TMutedView(TDataConvertView *view) : m_view(view) {
        if (m_view)
            m_view->MuteEvents();
    }
    ~TMutedView() {
        if (m_view)
            m_view->UnmuteEvents();
    }
    TMutedView(const TMutedView &) = delete;
    TMutedView &operator=(const TMutedView &) = delete;

private:
    TDataConvertView *m_view;
};

class TDataConvertController : public TObject {
public:
    ~TDataConvertController() override;

    // Told to the owner after the options took a change of this controller.
    std::function<void()> OnChange;

    // Binds the options object (not owned); subclasses bind their sub-controllers too.
    virtual void SetOptions(TDataConvertModel *options) { m_options = options; }
    TDataConvertModel *Options() const { return m_options; }
    // Dest-area controllers also see the source set; field map and preview see one pair.
    virtual void SetSourceSetOptions(TSourceSetOptions *) {}
    virtual void SetSourceDestOptions(TSourceOptions *, TDestOptions *) {}
    // The execute controller is bound to the session itself.
    virtual void SetSession(TConvertSession *) {}

    // Keeps package, runs InitUI, hooks the view's OnChange, then InitUIForSubControllers.
    void SetUIPackage(TUIPackage *package);
    TUIPackage *UIPackage() const { return m_package; }
    TDataConvertView *View() const { return m_view.get(); }

    // Options to view (this level muted, then each sub-controller); errors are logged and
    // re-raised as "Can not load session".
    void LoadSessionOptions();
    // Sub-controllers first, then this level; errors re-raised as "Can not save session".
    void SaveSessionOptions();
    // View check, own check, then each sub-controller's; stops at the first false.
    bool Validate();
    void SaveAndNotify();
    // When an owner listens: refresh the options object's derived data, then tell the owner.
    void NotifyChange();

    // Notifications of the view configuration's change propagation.
    virtual void SourceChanged() {}
    virtual void DestChanged() {}
    virtual void FieldMapChanged() {}
    // Execute controllers run and stop the session; dest areas show the result.
    virtual bool Execute() { return false; }
    virtual void Stop() {}
    virtual void ViewResult() {}
    // The item map refreshes its destination column after a run.
    virtual void AfterRun() {}

    // The sub-controller's changes are passed on through this level's NotifyChange.
    void AddSubController(std::unique_ptr<TDataConvertController> controller);
    const std::vector<std::unique_ptr<TDataConvertController>> &SubControllers() const {
        return m_subControllers;
    }

protected:
    virtual void SaveOptions() {}
    virtual void LoadOptions() {}
    // Creates the view over the bound package (SetView) and hooks its events.
    virtual void InitUI() {}
    // Gives each sub-controller its part of the package; required when there are any.
    virtual void InitUIForSubControllers();
    virtual bool Check() { return true; }

    void SetView(std::unique_ptr<TDataConvertView> view) { m_view = std::move(view); }
    // SaveOptions, then NotifyChange.
    void ViewChanged();

    TDataConvertModel *m_options = nullptr;
    TUIPackage *m_package = nullptr;

private:
    std::unique_ptr<TDataConvertView> m_view;
    std::vector<std::unique_ptr<TDataConvertController>> m_subControllers;
};

// The bound package as the class a controller expects; another class raises the cast error.
template <class T> T &PackageAs(TUIPackage *package) {
    if (auto *typed = dynamic_cast<T *>(package))
        return *typed;
    throw TRttiUtil::CastError(QStringLiteral("TUIPackage"), ClassNameOf(typeid(T)),
                               package ? package->ClassName() : QString());
}

// The bound options object as the class a controller expects (null stays null).
template <class T> T *OptionsAs(TDataConvertModel *options) {
    auto *typed = dynamic_cast<T *>(options);
    if (!typed && options)
        throw TRttiUtil::CastError(QStringLiteral("TDataConvertModel"), ClassNameOf(typeid(T)),
                                   options->ClassName());
    return typed;
}

// A controller that ignores every call (a chain without that page area).
class TNullController : public TDataConvertController {};

} // namespace velmora
