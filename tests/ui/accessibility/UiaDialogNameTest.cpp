// Windows: the message boxes as a Windows screen reader gets them through UI
// Automation, from Qt's bridge on the real Windows platform (not the
// off-screen one of the other window tests): a dialog window named by the
// title, and the default error display named "<title> error". A client asks
// from a thread of its own, as UI Automation wants (the provider answers on
// the UI thread, which keeps its messages going meanwhile).
// Run on a display by uia-dialog-names.sh: Wine makes real windows only there.
#include <gtest/gtest.h>

#include <windows.h>

#include <oleauto.h>

#include <atomic>
#include <string>
#include <thread>

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMessageBox>

#include "ui/window/ApplicationText.h"
#include "ui/window/MessageBoxes.h"
#include "ui/window/TApplication.h"

namespace {

// UIAutomationCore.dll's client functions (Windows 7 and later, and Wine).
using UiaNode = void*;
using NodeFromHandle = HRESULT(WINAPI*)(HWND window, UiaNode* node);
using GetPropertyValue = HRESULT(WINAPI*)(UiaNode node, int property, VARIANT* value);
using NodeRelease = BOOL(WINAPI*)(UiaNode node);
constexpr int kNameProperty = 30005;          // UIA_NamePropertyId
constexpr int kControlTypeProperty = 30003;   // UIA_ControlTypePropertyId
constexpr int kIsDialogProperty = 30174;      // UIA_IsDialogPropertyId
constexpr int kWindowControlType = 50032;     // UIA_WindowControlTypeId

template <typename Function>
Function LookUp(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// What UI Automation tells a client of a window.
struct UiaWindow {
    bool found = false;
    std::string name;
    int controlType = 0;
    bool isDialog = false;
};

UiaWindow AskUiAutomation(HWND window) {
    const HMODULE library = LoadLibraryExW(L"UIAutomationCore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    const auto fromHandle = LookUp<NodeFromHandle>(library, "UiaNodeFromHandle");
    const auto property = LookUp<GetPropertyValue>(library, "UiaGetPropertyValue");
    const auto release = LookUp<NodeRelease>(library, "UiaNodeRelease");
    UiaWindow seen;
    if (!fromHandle || !property || !release) return seen;
    std::atomic<bool> done = false;
    std::thread client([&] {
        CoInitializeEx(nullptr, COINIT_MULTITHREADED);
        UiaNode node = nullptr;
        if (SUCCEEDED(fromHandle(window, &node)) && node) {
            seen.found = true;
            VARIANT value;
            VariantInit(&value);
            if (SUCCEEDED(property(node, kNameProperty, &value)) && value.vt == VT_BSTR)
                seen.name = QString::fromWCharArray(value.bstrVal, SysStringLen(value.bstrVal)).toStdString();
            VariantClear(&value);
            if (SUCCEEDED(property(node, kControlTypeProperty, &value)) && value.vt == VT_I4)
                seen.controlType = value.lVal;
            VariantClear(&value);
            if (SUCCEEDED(property(node, kIsDialogProperty, &value)) && value.vt == VT_BOOL)
                seen.isDialog = value.boolVal != VARIANT_FALSE;
            VariantClear(&value);
            release(node);
        }
        CoUninitialize();
        done = true;
    });
    while (!done) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    client.join();
    return seen;
}

TEST(UiaDialogNameTest, TheErrorDisplayReachesUiAutomationNamedAnErrorAndThePlainBoxByItsTitle) {
    ASSERT_EQ(QGuiApplication::platformName(), "windows") << "the real Windows platform, with its UI Automation bridge";
    const std::string title = ui::ApplicationTitle(QCoreApplication::applicationFilePath()).toStdString();
    const struct {
        const char* what;
        void (*show)();
        std::string name;
    } cases[] = {
        {"the plain box", [] { ui::ShowMessageBox("error", QMessageBox::NoIcon); }, title},
        {"the default error display", [] { TApplication::ShowException("no such table: adm"); }, title + " error"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        UiaWindow seen;
        const ui::MessageBoxReader before = ui::SetMessageBoxReader(
            [&seen](const QMessageBox& box) { seen = AskUiAutomation(reinterpret_cast<HWND>(box.winId())); });

        c.show();

        ui::SetMessageBoxReader(before);
        ASSERT_TRUE(seen.found) << "UI Automation finds the box's window";
        EXPECT_EQ(seen.name, c.name);
        EXPECT_EQ(seen.controlType, kWindowControlType);
        EXPECT_TRUE(seen.isDialog);
    }
}

}  // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    TApplication application(argc, argv);
    return RUN_ALL_TESTS();
}
