// Windows: each result said also reaches UI Automation, the way a Windows
// screen reader hears it: UiaRaiseNotificationEvent on the provider of the
// window, with its text, the kind "action completed", "most recent" and an
// activity per kind of result. Wine's UIAutomationCore.dll has no
// UiaRaiseNotificationEvent (nor does Windows before 10 version 1709), so the
// tests put recording functions in the system's place; where a function is
// missing, nothing else changes.
#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

#include <QAccessible>
#include <QLabel>
#include <QPushButton>
#include <QtTest/QTest>

#include "UiTestHelpers.h"
#include "WindowTest.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/accessibility/Announcer.h"
#include "ui/accessibility/UiaNotification.h"
#include "ui/window/Unit1.h"

namespace {

// A provider that counts its references: each one taken must be given back.
class CountedProvider : public IUnknown {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** object) override {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }

    ULONG references = 0;
};

struct Raised {
    IUnknown* provider;
    int kind;
    int processing;
    std::string text;
    std::string activity;
};

CountedProvider provider;
std::vector<HWND> providersAskedFor;
std::vector<Raised> raised;

std::string FromBstr(BSTR text) {
    return QString::fromWCharArray(text, static_cast<qsizetype>(SysStringLen(text))).toStdString();
}

HRESULT WINAPI CountedHostProvider(HWND window, IUnknown** out) {
    providersAskedFor.push_back(window);
    provider.AddRef();
    *out = &provider;
    return S_OK;
}

HRESULT WINAPI RecordNotification(IUnknown* on, int kind, int processing, BSTR text, BSTR activity) {
    raised.push_back({on, kind, processing, FromBstr(text), FromBstr(activity)});
    return S_OK;
}

class UiaNotificationTest : public uitest::WindowTest {
protected:
    UiaNotificationTest() {
        providersAskedFor.clear();
        raised.clear();
        provider.references = 0;
    }
};

struct CommandCase {
    const char* name;
    bool withTable;
    QPushButton* TForm1::*button;
    std::string text;      // empty: an error box tells instead
    std::string activity;  // the kind of result
};

TEST_F(UiaNotificationTest, EachResultReachesUiAutomationWithItsTextOnTheWindowsProvider) {
    const ui::ScopedUiaFunctions recording({&CountedHostProvider, &RecordNotification});
    const CommandCase cases[] = {
        {"Connect", true, &TForm1::Button3, "Database set to test.s3db", "dbtest.DatabaseSet"},
        {"insert 50", true, &TForm1::Button1, "OK", "dbtest.InsertDone"},
        {"all", true, &TForm1::Button2, "3 rows", "dbtest.RowCount"},
        {"clear data", true, &TForm1::Button12, "All rows deleted", "dbtest.RowsDeleted"},
        {"all without the table", false, &TForm1::Button2, "", ""},
    };
    for (const CommandCase& command : cases) {
        SCOPED_TRACE(command.name);
        testsupport::TempDir dir;
        const std::string database = dir.File("test.s3db");
        if (command.withTable)
            testsupport::CreateSampleDatabase(database, {"a", "b", "c"});
        else
            testsupport::SqliteFile(database).Exec("CREATE TABLE other (x)");
        auto form = uitest::ShowForm(database);
        const testsupport::AnsweredBoxes boxes;
        QTest::mouseClick(form->Button3, Qt::LeftButton);  // "Connect" first, as a user would
        providersAskedFor.clear();
        raised.clear();

        QTest::mouseClick(form.get()->*command.button, Qt::LeftButton);

        if (command.text.empty()) {
            EXPECT_TRUE(raised.empty());
            EXPECT_EQ(boxes.Seen().size(), 1u);
            continue;
        }
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_EQ(raised[0].text, command.text);
        EXPECT_EQ(raised[0].activity, command.activity);
        EXPECT_EQ(raised[0].kind, 2) << "NotificationKind_ActionCompleted";
        EXPECT_EQ(raised[0].processing, 1) << "NotificationProcessing_ImportantMostRecent";
        EXPECT_EQ(raised[0].provider, &provider);
        EXPECT_EQ(providersAskedFor, std::vector<HWND>{reinterpret_cast<HWND>(form->internalWinId())});
        EXPECT_EQ(provider.references, 0u) << "the window's provider is released";
    }
}

// A Windows without the functions (or with one of them) runs as it did:
// the result is still in the accessibility tree, and nothing is asked of
// UI Automation by halves.
TEST_F(UiaNotificationTest, AMissingFunctionChangesNothingElse) {
    const struct {
        const char* name;
        ui::UiaFunctions functions;
    } systems[] = {
        {"no notification function", {&CountedHostProvider, nullptr}},
        {"no host provider function", {nullptr, &RecordNotification}},
        {"neither", {nullptr, nullptr}},
    };
    CreateTable();
    for (const auto& system : systems) {
        SCOPED_TRACE(system.name);
        const ui::ScopedUiaFunctions missing(system.functions);
        TForm1& form = ShowForm();

        QTest::mouseClick(form.Button1, Qt::LeftButton);

        EXPECT_EQ(form.Label2->text(), "OK");
        EXPECT_TRUE(boxes_.Seen().empty());
        const QAccessibleInterface* window = QAccessible::queryAccessibleInterface(&form);
        QString said;
        for (int i = 0; i < window->childCount(); ++i)
            if (window->child(i)->role() == QAccessible::Notification) said = window->child(i)->text(QAccessible::Name);
        EXPECT_EQ(said, "OK");
        EXPECT_TRUE(raised.empty());
        EXPECT_TRUE(providersAskedFor.empty());
        EXPECT_EQ(provider.references, 0u);
    }
}

// The system's own functions: UiaHostProviderFromHwnd is there on every
// Windows the program runs on (and in Wine), and gives a real window's
// provider; UiaRaiseNotificationEvent, where it is there, accepts it. The
// window is a message-only one, which needs no display (the tests run
// without one).
TEST_F(UiaNotificationTest, TheSystemsFunctionsOnARealWindow) {
    const ui::UiaFunctions& system = ui::UiaFunctions::System();
    ASSERT_NE(system.hostProviderFromHwnd, nullptr);
    std::cout << "UiaRaiseNotificationEvent " << (system.raiseNotificationEvent ? "found" : "missing") << "\n";
    const HWND window = CreateWindowExW(0, L"STATIC", L"dbtest", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(window, nullptr);
    const WId id = reinterpret_cast<WId>(window);
    {
        const ui::ScopedUiaFunctions recording({system.hostProviderFromHwnd, &RecordNotification});
        EXPECT_TRUE(ui::RaiseUiaNotification(id, "OK", ui::Announcer::ActivityId(ui::ResultKind::InsertDone)));
        ASSERT_EQ(raised.size(), 1u);
        EXPECT_NE(raised[0].provider, nullptr);
        EXPECT_EQ(raised[0].text, "OK");
        EXPECT_EQ(raised[0].activity, "dbtest.InsertDone");
    }
    EXPECT_EQ(ui::RaiseUiaNotification(id, "OK", "dbtest.InsertDone"), system.raiseNotificationEvent != nullptr);
    DestroyWindow(window);
}

}  // namespace
