// The grid model on its own, over real components and a real file: Qt's model
// checker watches every change, and nothing reaches the file.
#include <gtest/gtest.h>

#include <climits>
#include <cstddef>
#include <functional>
#include <limits>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractItemModelTester>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QWheelEvent>
#include <QtTest/QTest>

#include "dbaccess/StoredSettings.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"
#include "ui/grid/DataSetModel.h"

namespace {

// Collects what Qt's model checker reports while it lives.
class ModelCheckerReports {
public:
    ModelCheckerReports() {
        Reports().clear();
        previous_ = qInstallMessageHandler(&Collect);
    }
    ~ModelCheckerReports() { qInstallMessageHandler(previous_); }
    static std::vector<std::string>& Reports() {
        static std::vector<std::string> reports;
        return reports;
    }

private:
    static void Collect(QtMsgType type, const QMessageLogContext& context, const QString& text) {
        if (type != QtDebugMsg && context.category && std::string(context.category) == "qt.modeltest")
            Reports().push_back(text.toStdString());
    }
    QtMessageHandler previous_ = nullptr;
};

class DataSetModelTest : public testing::Test {
protected:
    // adm: id 1..600 with f_user "user<id>"; row 2 has a NULL f_user and a
    // blob, row 3 a real number.
    DataSetModelTest() {
        testsupport::SqliteFile file(database_);
        file.Exec("CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT, extra);" +
                  testsupport::NumberedRowsSql("adm (id, f_user)", "i, 'user' || i", 600) +
                  ";"
                  "UPDATE adm SET f_user = NULL, extra = x'00ff' WHERE id = 2;"
                  "UPDATE adm SET extra = 2.5 WHERE id = 3;");
        dbaccess::ApplyStoredSettings(connection_, query_, source_);
        connection_.SetDatabase(database_);
    }

    QString Text(int row, int column) const { return model_.data(model_.index(row, column)).toString(); }

    testsupport::TempDir dir_;
    const std::string database_ = dir_.File("test.s3db");
    dbaccess::TZConnection connection_;
    dbaccess::TZQuery query_;
    dbaccess::TDataSource source_;
    ui::DataSetModel model_{source_};
};

TEST_F(DataSetModelTest, FollowsOpenFetchEditInsertDeleteAndCloseConsistently) {
    ModelCheckerReports reports;
    QAbstractItemModelTester checker(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
    // The test fetches itself; the checker's own fetches would read every row
    // at once, from inside its handler of the reset.
    checker.setUseFetchMore(false);
    QSignalSpy changed(&model_, &QAbstractItemModel::dataChanged);

    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_EQ(model_.columnCount(), 0);
    EXPECT_FALSE(model_.insertRows(0, 1));

    query_.Open();
    ASSERT_EQ(model_.columnCount(), 3);
    EXPECT_EQ(model_.headerData(1, Qt::Horizontal).toString(), "f_user");
    EXPECT_EQ(model_.rowCount(), static_cast<int>(dbaccess::TZQuery::kFetchBatch));
    while (model_.canFetchMore(QModelIndex())) model_.fetchMore(QModelIndex());
    EXPECT_EQ(model_.rowCount(), 600);
    EXPECT_EQ(Text(599, 1), "user600");

    EXPECT_TRUE(model_.setData(model_.index(0, 1), "edited"));
    EXPECT_EQ(Text(0, 1), "edited");
    EXPECT_EQ(changed.count(), 1);

    ASSERT_TRUE(model_.insertRows(1, 2));
    EXPECT_EQ(model_.rowCount(), 602);
    EXPECT_FALSE(model_.data(model_.index(1, 1)).isValid());
    EXPECT_EQ(Text(3, 0), "2") << "the rows after the insertion move down";
    ASSERT_TRUE(model_.removeRows(0, 2));
    EXPECT_EQ(Text(0, 1), "");
    EXPECT_EQ(Text(1, 0), "2");
    ASSERT_TRUE(model_.insertRows(model_.rowCount(), 1));
    EXPECT_EQ(model_.rowCount(), 601);
    EXPECT_FALSE(model_.removeRows(600, 2)) << "past the last row";

    query_.Close();
    EXPECT_EQ(model_.rowCount(), 0);
    EXPECT_EQ(model_.columnCount(), 0);

    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front();
    testsupport::SqliteFile file(database_);
    EXPECT_EQ(file.Count("adm"), 600);
    EXPECT_EQ(file.Column("SELECT f_user FROM adm WHERE id = 1"), std::vector<std::string>{"user1"});
}

TEST_F(DataSetModelTest, ShowsNullEmptyAndABlobAsAPlaceholderThatCannotBeEdited) {
    query_.Open();
    EXPECT_FALSE(model_.data(model_.index(1, 1)).isValid());  // NULL
    EXPECT_EQ(Text(1, 2), ui::DataSetModel::kBlobText);
    EXPECT_EQ(Text(2, 2), "2.5");
    EXPECT_EQ(Text(2, 0), "3");
    EXPECT_TRUE(model_.flags(model_.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model_.flags(model_.index(1, 2)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model_.setData(model_.index(1, 2), "text"));
    EXPECT_FALSE(model_.data(model_.index(0, 0), Qt::DecorationRole).isValid());
    EXPECT_FALSE(model_.data(QModelIndex()).isValid());
}

// Rows read behind the view's back (the idle reading) are shown together:
// when their reader shows them, at the query's end, or when the view
// asks; an insertion in between keeps the rows in order. "all" closing and
// reopening under a SingleReset resets the views once.
TEST_F(DataSetModelTest, ShowsRowsReadInTheBackgroundTogetherAndResetsOnceUnderASingleReset) {
    ModelCheckerReports reports;
    QAbstractItemModelTester checker(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
    checker.setUseFetchMore(false);
    const int batch = static_cast<int>(dbaccess::TZQuery::kFetchBatch);

    query_.Open();
    query_.FetchMore(10);
    EXPECT_EQ(model_.rowCount(), batch) << "not shown yet";
    EXPECT_TRUE(model_.canFetchMore(QModelIndex()));
    ASSERT_TRUE(model_.insertRows(batch, 1));
    EXPECT_FALSE(model_.data(model_.index(batch, 1)).isValid()) << "the inserted row comes before those not shown yet";
    QCoreApplication::processEvents();
    EXPECT_EQ(model_.rowCount(), batch + 1) << "the rows wait for their reader";
    model_.ShowRowsRead();
    EXPECT_EQ(model_.rowCount(), batch + 11);
    EXPECT_EQ(Text(batch + 1, 1), "user" + QString::number(batch + 1));

    query_.FetchMore(5);
    model_.fetchMore(QModelIndex());  // the view asks: what was read comes first
    EXPECT_EQ(model_.rowCount(), batch + 16);
    query_.FetchMore(1000);  // the end: shown at once
    EXPECT_EQ(model_.rowCount(), 601);
    EXPECT_EQ(Text(600, 1), "user600");

    QSignalSpy reset(&model_, &QAbstractItemModel::modelReset);
    {
        ui::DataSetModel::SingleReset single(model_);
        query_.Close();
        query_.Open();
    }
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model_.rowCount(), batch);
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front();
}

// An error of the engine met while reading rows for the views never reaches
// them: the reading ends, the rows read before it show, and the model holds
// the error and tells it once, however the rows were asked for.
TEST_F(DataSetModelTest, AReadErrorEndsTheReadingAndIsHeldAndToldOnceWhoeverAsked) {
    constexpr int kFailingId = 700;
    // Reading the row with that id fails in the engine.
    testsupport::SqliteFile(database_).Exec(
        "DROP TABLE adm; CREATE TABLE numbers (id INTEGER PRIMARY KEY);" +
        testsupport::NumberedRowsSql("numbers", "i", 1000) + "; CREATE VIEW adm AS SELECT id, CASE WHEN id = " +
        std::to_string(kFailingId) + " THEN abs(-9223372036854775807 - 1) ELSE id END AS f_user FROM numbers;");
    const struct {
        const char* who;
        std::function<void()> ask;
    } askers[] = {
        {"a view, batch by batch", [&] { while (model_.canFetchMore(QModelIndex())) model_.fetchMore(QModelIndex()); }},
        {"Ctrl+End, every row", [&] { model_.FetchAll(); }},
        {"the idle reading", [&] { while (model_.ReadAhead(64)) QCoreApplication::processEvents(); }},
        {"the idle reading, failing at the first row of a step",
         [&] {
             // Every row before the failing one read in a step of its own, not shown yet.
             ASSERT_TRUE(model_.ReadAhead(kFailingId - 1 - static_cast<std::size_t>(model_.rowCount())));
             ASSERT_EQ(query_.RecordCount(), static_cast<std::size_t>(kFailingId - 1));
             while (model_.ReadAhead(64)) QCoreApplication::processEvents();
         }},
    };
    for (const auto& asker : askers) {
        SCOPED_TRACE(asker.who);
        ModelCheckerReports reports;
        QAbstractItemModelTester checker(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
        checker.setUseFetchMore(false);
        QSignalSpy failed(&model_, &ui::DataSetModel::Failed);
        int rowsWhenTold = -1;
        const QMetaObject::Connection told =
            QObject::connect(&model_, &ui::DataSetModel::Failed, [&] { rowsWhenTold = model_.rowCount(); });
        query_.Open();

        EXPECT_NO_THROW(asker.ask());
        QObject::disconnect(told);
        ASSERT_EQ(failed.count(), 1);
        EXPECT_EQ(rowsWhenTold, kFailingId - 1) << "the rows read before the error show before it is told";
        EXPECT_EQ(failed.front().front().toString(), "integer overflow");
        EXPECT_EQ(model_.LastError(), "integer overflow");
        EXPECT_EQ(model_.rowCount(), kFailingId - 1) << "the rows read before the error show";
        EXPECT_EQ(Text(kFailingId - 2, 1), QString::number(kFailingId - 1));
        EXPECT_FALSE(model_.canFetchMore(QModelIndex()));
        EXPECT_FALSE(model_.AllRowsRead());
        model_.fetchMore(QModelIndex());
        model_.FetchAll();
        EXPECT_EQ(failed.count(), 1) << "told once";
        query_.Close();
        EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front();
    }
}

// Views count rows in int: a result set past INT_MAX rows shows its first
// INT_MAX, and no insertion or removal may take a count past it.
TEST(DataSetModelRowCountTest, ViewsAreToldAtMostIntMaxRows) {
    constexpr std::size_t kIntMax = INT_MAX;
    const struct {
        std::size_t queryRows;
        int viewRows;
    } cases[] = {
        {0, 0},
        {64, 64},
        {kIntMax - 1, INT_MAX - 1},
        {kIntMax, INT_MAX},
        {kIntMax + 1, INT_MAX},
        {(std::size_t{1} << 32) + 5, INT_MAX},  // not 5, as a plain conversion would give
        {std::numeric_limits<std::size_t>::max(), INT_MAX},
    };
    for (const auto& c : cases) EXPECT_EQ(ui::DataSetModel::RowsForViews(c.queryRows), c.viewRows) << c.queryRows;
}

TEST_F(DataSetModelTest, RefusesInsertionsAndRemovalsThatCountPastIntMax) {
    ModelCheckerReports reports;
    QAbstractItemModelTester checker(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
    checker.setUseFetchMore(false);
    query_.Open();
    const int rows = model_.rowCount();

    EXPECT_FALSE(model_.removeRows(1, INT_MAX));
    EXPECT_FALSE(model_.insertRows(rows, INT_MAX));
    EXPECT_FALSE(model_.insertRows(0, INT_MAX - rows + 1));
    EXPECT_EQ(model_.rowCount(), rows);
    EXPECT_FALSE(query_.UpdatesPending());
    EXPECT_TRUE(model_.removeRows(rows - 1, 1)) << "the last row itself can go";
    EXPECT_TRUE(reports.Reports().empty()) << reports.Reports().front();
}

// The dataset tells its listeners of closing from where nothing may fail, so
// the model's listener must swallow a view's failure (out of memory, say) and
// still leave the views matching the query. A view failing as a change begins
// leaves Qt's bookkeeping of that change half done, which its model checker
// reports; the model resets the views then. The checker cannot follow a row
// inserted or deleted behind the model's back either (the query tells of it
// once made), so those run unchecked.
TEST_F(DataSetModelTest, AViewFailingWhileToldOfAChangeLeavesTheModelMatchingTheQuery) {
    using Model = QAbstractItemModel;
    using Connect = std::function<QMetaObject::Connection(Model&, const std::function<void()>&)>;
    const auto on = [](auto signal) -> Connect {
        return [signal](Model& model, const std::function<void()>& slot) { return QObject::connect(&model, signal, &model, slot); };
    };
    const struct {
        const char* when;
        std::vector<Connect> signals_;
        bool checked;
    } failures[] = {
        {"once the change is made", {on(&Model::rowsInserted), on(&Model::rowsRemoved), on(&Model::modelReset)}, true},
        {"as the change begins",
         {on(&Model::rowsAboutToBeInserted), on(&Model::rowsAboutToBeRemoved), on(&Model::modelAboutToBeReset)}, false},
    };
    // A view failing while told of the query's own change loses nothing (the
    // views start over from the query), so nothing is told; one failing as
    // the model changes rows for a view ends that change, which is told once.
    const struct {
        const char* change;
        std::function<void()> make;
        bool checkable;
        int failuresTold;
    } steps[] = {
        {"opening", [&] { query_.Open(); }, true, 0},
        {"reading to the end", [&] { query_.FetchMore(1000); }, true, 0},
        {"an insertion", [&] { query_.InsertRow(3); }, false, 0},
        {"a deletion", [&] { query_.DeleteRow(5); }, false, 0},
        {"a removal for a view", [&] { EXPECT_FALSE(model_.removeRows(0, 1)); }, false, 1},
        {"an edit", [&] { query_.SetCell(0, 1, dbaccess::Value::Text("edited")); }, true, 0},
        {"closing", [&] { query_.Close(); }, true, 0},  // noexcept: a throw would end the program
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.when);
        ModelCheckerReports reports;
        std::optional<QAbstractItemModelTester> checker;
        if (failure.checked) {
            checker.emplace(&model_, QAbstractItemModelTester::FailureReportingMode::Warning);
            checker->setUseFetchMore(false);
        }
        bool failNext = false;
        const auto fail = [&failNext] {
            if (std::exchange(failNext, false)) throw std::bad_alloc();
        };
        std::vector<QMetaObject::Connection> connections{on(&Model::dataChanged)(model_, fail)};
        for (const Connect& connect : failure.signals_) connections.push_back(connect(model_, fail));

        for (const auto& step : steps) {
            if (failure.checked && !step.checkable) continue;
            SCOPED_TRACE(step.change);
            QSignalSpy failed(&model_, &ui::DataSetModel::Failed);
            failNext = true;
            EXPECT_NO_THROW(step.make());
            EXPECT_FALSE(failNext) << "no view was told";
            EXPECT_EQ(failed.count(), step.failuresTold);
            EXPECT_EQ(static_cast<std::size_t>(model_.rowCount()), query_.Active() ? query_.RecordCount() : 0u);
            EXPECT_EQ(model_.columnCount(), query_.Active() ? 3 : 0);
            if (query_.Active()) {
                const int last = model_.rowCount() - 1;
                EXPECT_EQ(Text(last, 1).toStdString(), query_.Cell(static_cast<std::size_t>(last), 1).bytes);
            }
        }
        for (const auto& connection : connections) QObject::disconnect(connection);
        query_.Open();
        EXPECT_EQ(model_.rowCount(), static_cast<int>(dbaccess::TZQuery::kFetchBatch));
        query_.Close();
        for (const std::string& report : reports.Reports()) ADD_FAILURE() << report;
    }
}

// A view scrolled to the end of the rows read asks for more, and they show
// before it next paints: no waiting for the showing of rows read in the
// background.
TEST_F(DataSetModelTest, RowsAViewAsksForWhileScrollingShowAtOnce) {
    QTableView view;
    view.setModel(&model_);
    view.resize(300, 200);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    query_.Open();
    view.doItemsLayout();
    const int batch = static_cast<int>(dbaccess::TZQuery::kFetchBatch);
    ASSERT_EQ(model_.rowCount(), batch);

    QScrollBar& bar = *view.verticalScrollBar();
    const QPoint inside = view.viewport()->rect().center();
    for (int notch = 0; notch < 100 && model_.rowCount() == batch; ++notch) {
        QWheelEvent wheel(inside, view.viewport()->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(view.viewport(), &wheel);
    }
    EXPECT_EQ(bar.value(), bar.maximum()) << "scrolled to the end of the first rows";
    EXPECT_EQ(model_.rowCount(), 2 * batch);
    EXPECT_EQ(Text(2 * batch - 1, 1), "user" + QString::number(2 * batch));
}

}  // namespace
