/*
 * Speaks a text through two UI Automation functions looked up at run time, so the program does not
 * need them in order to start. A call picks the function table in use, asks it for the window's
 * provider, copies both texts into BSTRs and raises the event. The table is chosen by one
 * unguarded pointer shared by the whole file, hence the single thread.
 */
#include "ui/accessibility/UiaNotification.h"

#include <memory>

namespace ui {

namespace {

const UiaFunctions* inUse = nullptr;

template <typename Function>
Function LookUp(HMODULE library, const char* name) {
    // A library that did not load gives null just as a missing export does, so callers test the
    // pointers alone.
    if (!library) return nullptr;
    // Through the generic function type, which converts to any other without a warning.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

struct FreeBstr {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using Bstr = std::unique_ptr<OLECHAR, FreeBstr>;

// The length is passed along, so text after an embedded null character is kept. Null comes back
// when memory runs out.
Bstr ToBstr(const QString& text) {
    return Bstr(SysAllocStringLen(reinterpret_cast<const OLECHAR*>(text.utf16()), static_cast<UINT>(text.size())));
}

struct Release {
    void operator()(IUnknown* object) const { object->Release(); }
};

}  // namespace

const UiaFunctions& UiaFunctions::System() {
    static const UiaFunctions system = [] {
        // From the system folder alone, never a file of that name beside the
        // program. The library stays loaded for the life of the process.
        const HMODULE library = LoadLibraryExW(L"UIAutomationCore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
        UiaFunctions found;
        found.hostProviderFromHwnd = LookUp<HostProviderFromHwnd>(library, "UiaHostProviderFromHwnd");
        found.raiseNotificationEvent = LookUp<RaiseNotificationEvent>(library, "UiaRaiseNotificationEvent");
        return found;
    }();
    return system;
}

bool RaiseUiaNotification(WId window, const QString& text, const QString& activityId) {
    const UiaFunctions& uia = inUse ? *inUse : UiaFunctions::System();
    if (!window || !uia.hostProviderFromHwnd || !uia.raiseNotificationEvent) return false;
    IUnknown* provider = nullptr;
    if (FAILED(uia.hostProviderFromHwnd(reinterpret_cast<HWND>(window), &provider)) || !provider) return false;
    // The provider arrives with a reference that the caller must release, whichever way the
    // function returns.
    const std::unique_ptr<IUnknown, Release> held(provider);
    const Bstr said = ToBstr(text);
    const Bstr activity = ToBstr(activityId);
    if (!said || !activity) return false;
    return SUCCEEDED(uia.raiseNotificationEvent(provider, kNotificationKindActionCompleted,
                                                kNotificationProcessingImportantMostRecent, said.get(), activity.get()));
}

// Points at the member copy, so the caller's table may go first. Nested scopes must end in reverse
// order, since each puts back the pointer it found.
ScopedUiaFunctions::ScopedUiaFunctions(const UiaFunctions& functions) : functions_(functions), previous_(inUse) {
    inUse = &functions_;
}

ScopedUiaFunctions::~ScopedUiaFunctions() { inUse = previous_; }

}  // namespace ui
