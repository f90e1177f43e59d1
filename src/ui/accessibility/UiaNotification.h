#pragma once

// Windows only: a text said to a screen reader through UI Automation.

#include <QString>
#include <QtCore/qt_windows.h>
#include <qwindowdefs.h>

#include <oleauto.h>
#include <unknwn.h>

namespace ui {

// The two functions of UIAutomationCore.dll a notification needs, null where
// the system lacks them: UiaRaiseNotificationEvent came with Windows 10
// version 1709 (Wine 8 has none either).
struct UiaFunctions {
    // UiaHostProviderFromHwnd: the provider the system keeps for a window.
    using HostProviderFromHwnd = HRESULT(WINAPI*)(HWND window, IUnknown** provider);
    // UiaRaiseNotificationEvent(provider, NotificationKind, NotificationProcessing, text, activity id).
    using RaiseNotificationEvent = HRESULT(WINAPI*)(IUnknown* provider, int kind, int processing, BSTR text,
                                                    BSTR activityId);

    HostProviderFromHwnd hostProviderFromHwnd = nullptr;
    RaiseNotificationEvent raiseNotificationEvent = nullptr;

    // Those of the system's UIAutomationCore.dll, looked up on first use.
    static const UiaFunctions& System();
};

// The values of UI Automation's NotificationKind and NotificationProcessing
// that a command's result is raised with: an action has completed, and of
// several waiting notifications of one activity only the newest is read.
constexpr int kNotificationKindActionCompleted = 2;
constexpr int kNotificationProcessingImportantMostRecent = 1;

// Raises `text` as a notification on the provider of the top-level window
// `window`, under `activityId`, so that a screen reader speaks it (Qt's own
// bridge to UI Automation passes on no notification). True when raised;
// false, and nothing else happens, when a function is missing, the window
// has no provider or the call fails. UI thread only.
bool RaiseUiaNotification(WId window, const QString& text, const QString& activityId);

// While it lives, RaiseUiaNotification calls `functions` instead of the
// system's: how the tests see what reaches UI Automation, where the system
// lacks a function too. One at a time; UI thread only.
class ScopedUiaFunctions {
public:
    explicit ScopedUiaFunctions(const UiaFunctions& functions);
    ~ScopedUiaFunctions();
    ScopedUiaFunctions(const ScopedUiaFunctions&) = delete;
    ScopedUiaFunctions& operator=(const ScopedUiaFunctions&) = delete;

private:
    UiaFunctions functions_;
    const UiaFunctions* previous_;
};

}  // namespace ui
