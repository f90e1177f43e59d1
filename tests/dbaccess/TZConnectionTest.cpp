#include "dbaccess/TZConnection.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "DbTestHelpers.h"
#include "dbaccess/DatabasePath.h"
#include "dbaccess/filecheck/FileCheck.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZQuery.h"
#include "support/FaultVfs.h"
#include "support/FileBytes.h"
#include "support/SampleDatabase.h"
#include "support/SqliteFile.h"
#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;
using dbaccess::TZConnection;
using dbaccess::TZQuery;
using dbtest::CaughtDatabaseError;
using dbtest::Match;
using dbtest::RaisesDatabaseError;
using testsupport::ReadFileBytes;
using testsupport::SqliteFile;
using testsupport::TempDir;
using testsupport::WriteFileBytes;
using testsupport::CreateSampleDatabase;
using Strings = std::vector<std::string>;

constexpr int kSqliteBusy = 5;
constexpr int kSqliteCantOpen = 14;
constexpr int kSqliteNotADb = 26;

bool IsEmptyFolder(const fs::path& folder) { return fs::is_empty(folder); }

// Makes `folder` the working directory for its lifetime.
class WorkingDirectory {
public:
    explicit WorkingDirectory(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~WorkingDirectory() {
        std::error_code ignored;
        fs::current_path(previous_, ignored);
    }
    WorkingDirectory(const WorkingDirectory&) = delete;
    WorkingDirectory& operator=(const WorkingDirectory&) = delete;

private:
    fs::path previous_;
};

class ConnectionTest : public ::testing::Test {
protected:
    void SetUp() override {
        connection.SetDatabase(path);
        query.SetConnection(&connection);  // attaching opens nothing
    }

    // A database with table adm holding the given f_user values.
    void CreateAdm(const Strings& users = {}) { testsupport::CreateSampleDatabase(path, users); }

    // Runs one statement through a query of the connection under test.
    void Exec(const std::string& sql) {
        query.SetSQL(sql);
        query.ExecSQL();
    }

    TempDir dir;
    std::string path = dir.File("test.s3db");
    TZConnection connection;
    TZQuery query;
};

TEST_F(ConnectionTest, OpenCreatesAnEmptyDatabaseWhereNoneExists) {
    ASSERT_FALSE(fs::exists(path));
    connection.Connect();
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(connection.AutoCommit());
    ASSERT_TRUE(fs::exists(path));
    SqliteFile file(path);
    EXPECT_EQ(file.Column("SELECT count(*) FROM sqlite_master"), Strings{"0"});
}

TEST_F(ConnectionTest, OpenInAMissingFolderFailsWithTheEngineMessageAndCreatesNothing) {
    const std::string missing = dir.File("no such folder") + "/test.s3db";
    connection.SetDatabase(missing);
    const auto error = CaughtDatabaseError([&] { connection.Connect(); });
    ASSERT_TRUE(error);
    EXPECT_NE(std::string(error->what()).find("unable to open database file"), std::string::npos) << error->what();
    EXPECT_NE(std::string(error->what()).find(missing), std::string::npos) << error->what();
    EXPECT_EQ(error->PrimaryCode(), kSqliteCantOpen);
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(IsEmptyFolder(dir.Path()));
}

// Where paths have no drive letters, the engine would take such a path for a
// plain file name in the working directory.
TEST_F(ConnectionTest, OpenOfADriveLetterPathFailsNamingThePathAndCreatesNoFile) {
    if (dbaccess::kNativePathStyle != dbaccess::PathStyle::Posix) GTEST_SKIP() << "drive letters are valid here";
    TempDir workingDir;
    WorkingDirectory cwd(workingDir.Path());
    for (const std::string drivePath : {"E:\\testsqlite\\test.s3db", "c:test.s3db", "E:/testsqlite/test.s3db"}) {
        connection.SetDatabase(drivePath);
        const auto error = CaughtDatabaseError([&] { connection.Connect(); });
        ASSERT_TRUE(error) << drivePath;
        const std::string message = error->what();
        EXPECT_NE(message.find("unable to open database file"), std::string::npos) << message;
        EXPECT_NE(message.find("\"" + drivePath + "\""), std::string::npos) << message;
        EXPECT_FALSE(connection.Connected()) << drivePath;
        EXPECT_TRUE(IsEmptyFolder(workingDir.Path())) << drivePath;
        EXPECT_FALSE(fs::exists(fs::temp_directory_path() / drivePath)) << drivePath;
    }
    // A query that opens the connection on its own fails the same way.
    connection.SetDatabase("E:\\testsqlite\\test.s3db");
    query.SetSQL("select * from adm");
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "\"E:\\testsqlite\\test.s3db\""));
    EXPECT_FALSE(query.Active());
    EXPECT_TRUE(IsEmptyFolder(workingDir.Path()));
    EXPECT_FALSE(fs::exists(fs::temp_directory_path() / "E:"));
}

// A name that looks like a URI is still a plain file name: it must not open an
// in-memory database, lose everything at close and report success.
TEST_F(ConnectionTest, ANameThatLooksLikeAUriIsOpenedAsAFile) {
    TempDir workingDir;
    WorkingDirectory cwd(workingDir.Path());
    const std::string name = "file:uri.s3db?mode=memory";
    connection.SetDatabase(name);
    if (dbaccess::kNativePathStyle == dbaccess::PathStyle::Windows) {
        // ':' and '?' cannot be part of a Windows file name: a clear open error, no file, no memory database.
        EXPECT_TRUE(RaisesDatabaseError([&] { connection.Connect(); }, "unable to open database file", Match::Contains));
        EXPECT_FALSE(connection.Connected());
        EXPECT_TRUE(IsEmptyFolder(workingDir.Path()));
        return;
    }
    Exec("CREATE TABLE adm (f_user TEXT)");
    Exec("INSERT INTO adm VALUES ('kept')");
    connection.Disconnect();

    ASSERT_TRUE(fs::exists(workingDir.Path() / name));
    SqliteFile file((workingDir.Path() / name).string());
    EXPECT_EQ(file.Column("SELECT f_user FROM adm"), Strings{"kept"});
}

// The open reads nothing, as the engine's own open does: what is wrong with
// the file shows at the first statement, in the engine's words.
TEST_F(ConnectionTest, AFileThatIsNotADatabaseOpensAndFailsAtTheFirstStatementUnchanged) {
    struct Case {
        const char* what;
        std::function<void()> make;
    };
    const Case cases[] = {
        {"text", [&] { WriteFileBytes(path, "name;value\nalpha;1\nbeta;2\n"); }},
        {"damaged header",
         [&] {
             CreateAdm({"1"});
             std::string bytes = ReadFileBytes(path);
             bytes.replace(0, 16, "not a database!!");
             WriteFileBytes(path, bytes);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        connection.Disconnect();
        fs::remove(testsupport::PathFromUtf8(path));
        c.make();
        const std::string before = ReadFileBytes(path);

        connection.Connect();
        EXPECT_TRUE(connection.Connected());
        query.SetSQL("SELECT * FROM adm");
        auto error = CaughtDatabaseError([&] { query.Open(); });
        ASSERT_TRUE(error);
        EXPECT_EQ(std::string(error->what()), "file is not a database");
        EXPECT_EQ(error->PrimaryCode(), kSqliteNotADb);
        EXPECT_FALSE(query.Active());

        // A deferred transaction reads nothing either; its first statement fails
        // the same way and the roll-back succeeds.
        connection.StartTransaction();
        error = CaughtDatabaseError([&] { Exec("INSERT INTO adm (f_user) VALUES ('x')"); });
        ASSERT_TRUE(error);
        EXPECT_EQ(error->PrimaryCode(), kSqliteNotADb);
        connection.Rollback();
        EXPECT_TRUE(connection.AutoCommit());
        connection.Disconnect();
        EXPECT_EQ(ReadFileBytes(path), before);
        EXPECT_FALSE(fs::exists(path + "-journal"));
    }
}

TEST_F(ConnectionTest, ALockHeldByAnotherProgramShowsAtTheFirstStatementNotAtTheOpen) {
    CreateAdm({"1"});
    connection.SetBusyTimeoutMs(50);
    SqliteFile other(path);
    other.Exec("BEGIN EXCLUSIVE");

    connection.Connect();
    EXPECT_TRUE(connection.Connected());
    connection.StartTransaction();
    const auto error = CaughtDatabaseError([&] { Exec("INSERT INTO adm (f_user) VALUES ('x')"); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "database is locked");
    EXPECT_EQ(error->PrimaryCode(), kSqliteBusy);
    connection.Rollback();

    // Once the other program lets go, the same connection works.
    other.Exec("COMMIT");
    Exec("INSERT INTO adm (f_user) VALUES ('x')");
    EXPECT_EQ(other.Column("SELECT f_user FROM adm ORDER BY id"), (Strings{"1", "x"}));
}

TEST_F(ConnectionTest, ConnectAndDisconnectAreIdempotent) {
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());

    connection.SetConnected(true);
    connection.StartTransaction();
    connection.Connect();  // already open: must not reopen and lose the transaction
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(connection.InTransaction());
    connection.Rollback();

    connection.SetConnected(false);
    EXPECT_FALSE(connection.Connected());
    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());

    connection.Connect();
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(connection.AutoCommit());
}

TEST_F(ConnectionTest, DisconnectClosesAttachedQueriesAndEmptiesTheirRows) {
    CreateAdm({"1", "2", "3"});
    dbaccess::TDataSource source;
    source.SetDataSet(&query);
    dbtest::EventLog log(source);
    query.SetSQL("SELECT * FROM adm");
    query.Open();
    ASSERT_EQ(query.RecordCount(), 3u);

    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.RecordCount(), 0u);
    EXPECT_EQ(query.FieldCount(), 0);
    ASSERT_FALSE(log.events.empty());
    EXPECT_EQ(log.events.back().kind, dbaccess::DataEvent::Kind::Closed);

    // The query opens the connection again on its own.
    query.Open();
    EXPECT_TRUE(connection.Connected());
    EXPECT_EQ(query.RecordCount(), 3u);
}

TEST_F(ConnectionTest, DisconnectInsideATransactionSucceedsAndTheEngineDropsTheWork) {
    CreateAdm();
    connection.Connect();
    connection.StartTransaction();
    Exec(testsupport::NumberedRowsSql("adm (f_user)", "i", 300));
    TZQuery reader;  // an unfinished result set must not keep the file from closing
    reader.SetConnection(&connection);
    reader.SetSQL("SELECT * FROM adm");
    reader.Open();
    ASSERT_TRUE(reader.CanFetchMore());

    connection.Disconnect();
    EXPECT_FALSE(connection.Connected());
    EXPECT_TRUE(connection.AutoCommit());
    SqliteFile file(path);
    EXPECT_EQ(file.Count("adm"), 0);
    EXPECT_FALSE(fs::exists(path + "-journal"));
}

TEST_F(ConnectionTest, CommitAndRollbackNeedAnOpenConnectionAndAnExplicitTransaction) {
    struct Case {
        const char* what;
        std::function<void()> action;
    };
    const Case ends[] = {{"commit", [&] { connection.Commit(); }}, {"rollback", [&] { connection.Rollback(); }}};
    for (const Case& end : ends) {
        connection.Disconnect();
        EXPECT_TRUE(RaisesDatabaseError(end.action, dbaccess::kNotConnectedMessage, Match::Exactly)) << end.what;
        connection.Connect();
        EXPECT_TRUE(RaisesDatabaseError(end.action, dbaccess::kAutoCommitMessage, Match::Exactly)) << end.what;
        // A transaction that was ended before is not open any more either.
        connection.StartTransaction();
        end.action();
        EXPECT_TRUE(RaisesDatabaseError(end.action, dbaccess::kAutoCommitMessage, Match::Exactly)) << end.what;
        // Closing ends the transaction too.
        connection.StartTransaction();
        connection.Disconnect();
        EXPECT_TRUE(RaisesDatabaseError(end.action, dbaccess::kNotConnectedMessage, Match::Exactly)) << end.what;
        connection.Connect();
        EXPECT_TRUE(RaisesDatabaseError(end.action, dbaccess::kAutoCommitMessage, Match::Exactly)) << end.what;
    }
}

TEST_F(ConnectionTest, StartTransactionNeedsAnOpenConnectionAndNoTransaction) {
    EXPECT_TRUE(RaisesDatabaseError([&] { connection.StartTransaction(); }, dbaccess::kNotConnectedMessage,
                                    Match::Exactly));
    connection.Connect();
    connection.StartTransaction();
    EXPECT_TRUE(RaisesDatabaseError([&] { connection.StartTransaction(); }, "already open"));
    EXPECT_TRUE(connection.InTransaction());
}

TEST_F(ConnectionTest, CommitKeepsAndRollbackUndoesTheTransactionsWork) {
    struct Case {
        const char* what;
        void (TZConnection::*end)();
        Strings expected;
    };
    const Case cases[] = {
        {"commit", &TZConnection::Commit, {"keep", "a", "b"}},
        {"rollback", &TZConnection::Rollback, {"keep"}},
    };
    CreateAdm({"keep"});
    SqliteFile file(path);
    for (const Case& c : cases) {
        file.Exec("DELETE FROM adm WHERE f_user <> 'keep'");
        connection.Connect();
        connection.StartTransaction();
        EXPECT_FALSE(connection.AutoCommit());
        Exec("INSERT INTO adm (f_user) VALUES ('a')");
        Exec("INSERT INTO adm (f_user) VALUES ('b')");
        (connection.*c.end)();
        EXPECT_TRUE(connection.AutoCommit()) << c.what;
        EXPECT_EQ(file.Column("SELECT f_user FROM adm ORDER BY id"), c.expected) << c.what;
        // Back in auto-commit mode: the next statement is durable at once.
        Exec("INSERT INTO adm (f_user) VALUES ('later')");
        EXPECT_EQ(file.Column("SELECT f_user FROM adm ORDER BY id").back(), "later") << c.what;
        connection.Disconnect();
    }
}

// A lock another program holds only briefly is waited for, not failed on.
TEST_F(ConnectionTest, AStatementWaitsForABriefLockOfAnotherProgram) {
    CreateAdm();
    connection.Connect();
    SqliteFile writer(path);
    // The other program's commit may meet our connection in the middle of a
    // retry, holding its read lock for an instant (Windows takes extra lock
    // bytes for that): it waits too, as a real program would.
    writer.SetBusyTimeoutMs(10000);
    writer.Exec("BEGIN IMMEDIATE; INSERT INTO adm (f_user) VALUES ('other');");
    std::thread release([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        writer.Exec("COMMIT");
    });
    EXPECT_NO_THROW(Exec("INSERT INTO adm (f_user) VALUES ('mine')"));
    release.join();
    EXPECT_EQ(writer.Column("SELECT f_user FROM adm ORDER BY id"), (Strings{"other", "mine"}));

    // With the wait set to nothing, the same lock fails at once as busy.
    connection.SetBusyTimeoutMs(0);
    writer.Exec("BEGIN IMMEDIATE;");
    const auto error = CaughtDatabaseError([&] { Exec("INSERT INTO adm (f_user) VALUES ('refused')"); });
    writer.Exec("COMMIT");
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "database is locked");
    EXPECT_EQ(error->PrimaryCode(), kSqliteBusy);
}

// Another connection in the middle of a read keeps the commit from writing.
TEST_F(ConnectionTest, ACommitThatFailsEndsTheTransactionInTheEngineToo) {
    CreateAdm({"before"});
    connection.SetBusyTimeoutMs(50);
    connection.Connect();
    connection.StartTransaction();
    Exec("INSERT INTO adm (f_user) VALUES ('uncommitted')");

    SqliteFile reader(path);
    reader.Exec("BEGIN; SELECT count(*) FROM adm;");
    ASSERT_TRUE(reader.InTransaction());

    const auto error = CaughtDatabaseError([&] { connection.Commit(); });
    ASSERT_TRUE(error);
    EXPECT_EQ(std::string(error->what()), "database is locked");
    EXPECT_EQ(error->PrimaryCode(), kSqliteBusy);
    EXPECT_TRUE(connection.AutoCommit());
    EXPECT_TRUE(connection.Connected());
    EXPECT_TRUE(RaisesDatabaseError([&] { connection.Rollback(); }, dbaccess::kAutoCommitMessage, Match::Exactly));

    reader.Exec("COMMIT");
    EXPECT_EQ(reader.Column("SELECT f_user FROM adm ORDER BY id"), Strings{"before"});
    // Had the engine kept its transaction, this statement would wait in it
    // forever and the other connection would never see it.
    Exec("INSERT INTO adm (f_user) VALUES ('after')");
    EXPECT_EQ(reader.Column("SELECT f_user FROM adm ORDER BY id"), (Strings{"before", "after"}));
    reader.Exec("BEGIN IMMEDIATE; INSERT INTO adm (f_user) VALUES ('other'); COMMIT;");
    connection.StartTransaction();
    connection.Commit();
}

// Some engine errors end the engine's transaction on their own; a statement
// that rolls back has the same effect.
TEST_F(ConnectionTest, RollbackSucceedsWhenTheEngineHasAlreadyEndedTheTransaction) {
    CreateAdm({"keep"});
    connection.Connect();
    connection.StartTransaction();
    Exec("INSERT INTO adm (f_user) VALUES ('gone')");
    Exec("ROLLBACK");

    connection.Rollback();
    EXPECT_TRUE(connection.AutoCommit());
    Exec("INSERT INTO adm (f_user) VALUES ('later')");
    SqliteFile file(path);
    EXPECT_EQ(file.Column("SELECT f_user FROM adm ORDER BY id"), (Strings{"keep", "later"}));
}

// Runs each check on the calling thread, first handing it to `during`.
struct InlineCheckRunner : dbaccess::FileCheckRunner {
    void RunToEnd(dbaccess::FileCheck& check) noexcept override {
        ++checks;
        if (during) during(check);
        check.Run();
    }
    std::function<void(dbaccess::FileCheck&)> during;
    int checks = 0;
};

// The check before a write runs while the connection holds the file's write
// lock, so nothing can change the file between the check and the write. It
// runs again only once another connection has committed, and a cancelled
// check writes nothing and keeps no lock.
TEST_F(ConnectionTest, TheCheckBeforeAWriteHoldsTheWriteLockAndRunsAgainOnlyAfterAnotherCommit) {
    CreateAdm({"a"});
    InlineCheckRunner runner;
    connection.SetFileCheckRunner(&runner);
    connection.Connect();
    SqliteFile other(path);
    other.SetBusyTimeoutMs(0);
    bool otherWroteDuringTheCheck = false;
    runner.during = [&](dbaccess::FileCheck& check) {
        EXPECT_EQ(check.Path(), path);
        EXPECT_GT(check.FileBytes(), 0u);
        otherWroteDuringTheCheck = other.ExecUnlessLocked("INSERT INTO adm (f_user) VALUES ('during')");
    };
    Exec("INSERT INTO adm (f_user) VALUES ('mine')");
    EXPECT_EQ(runner.checks, 1);
    EXPECT_FALSE(otherWroteDuringTheCheck) << "another connection wrote between the check and the write";

    Exec("INSERT INTO adm (f_user) VALUES ('mine again')");
    EXPECT_EQ(runner.checks, 1) << "the file was checked again after this connection's own write";
    other.Exec("INSERT INTO adm (f_user) VALUES ('other')");
    Exec("INSERT INTO adm (f_user) VALUES ('after other')");
    EXPECT_EQ(runner.checks, 2) << "another connection's commit was not seen";

    other.Exec("INSERT INTO adm (f_user) VALUES ('other again')");
    runner.during = [](dbaccess::FileCheck& check) { check.Cancel(); };
    const auto cancelled = CaughtDatabaseError([&] { Exec("INSERT INTO adm (f_user) VALUES ('refused')"); });
    ASSERT_TRUE(cancelled);
    EXPECT_EQ(std::string(cancelled->what()), dbaccess::kCheckCancelledMessage);
    EXPECT_EQ(runner.checks, 3);
    EXPECT_TRUE(other.ExecUnlessLocked("INSERT INTO adm (f_user) VALUES ('last')")) << "the write lock was kept";
    EXPECT_EQ(other.Column("SELECT f_user FROM adm ORDER BY rowid"),
              (Strings{"a", "mine", "mine again", "other", "after other", "other again", "last"}));
}

// Runs each check while another thread watches its progress every millisecond.
struct WatchingCheckRunner : dbaccess::FileCheckRunner {
    void RunToEnd(dbaccess::FileCheck& check) noexcept override {
        ++checks;
        const std::int64_t readsBefore = testsupport::FaultVfs::ReadsMade();
        std::thread watcher([&] {
            std::optional<std::int64_t> readsAtFull;
            while (!check.Finished()) {
                last = check.Progress();
                ++samples;
                if (last >= 0.99 && !readsAtFull) readsAtFull = testsupport::FaultVfs::ReadsMade();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            const std::int64_t readsAtEnd = testsupport::FaultVfs::ReadsMade();
            reads = readsAtEnd - readsBefore;
            if (readsAtFull) readsAtTheEnd = readsAtEnd - *readsAtFull;
        });
        check.Run();
        watcher.join();
    }
    int checks = 0;
    int samples = 0;
    double last = 0;  // the progress last seen before the end
    // The check's reads, and those made after the progress reached 99%:
    // counted in reads rather than time, which a loaded machine stretches
    // unevenly between the reading and the engine's work at the end.
    std::int64_t reads = 0;
    std::int64_t readsAtTheEnd = 0;
};

// The check's progress grows with the reading and reaches its end with the
// check: it does not sit at 100% while the check goes on reading the tables'
// rows a second time (a file larger than the engine's cache, its reads
// slowed so that the progress can be watched).
TEST_F(ConnectionTest, TheChecksProgressReachesItsEndWithTheCheck) {
    using namespace std::chrono_literals;
    CreateAdm({"a"});
    SqliteFile(path).Exec("CREATE TABLE filler (x BLOB);" +
                          testsupport::NumberedRowsSql("filler (x)", "randomblob(3500)", 1500));
    WatchingCheckRunner runner;
    connection.SetFileCheckRunner(&runner);
    testsupport::FaultVfs::Register();
    connection.SetVfs(testsupport::FaultVfs::kName);
    testsupport::FaultVfs::SlowReads(500us);
    Exec("INSERT INTO adm (f_user) VALUES ('b')");
    testsupport::FaultVfs::SlowReads(0us);

    ASSERT_EQ(runner.checks, 1);
    EXPECT_GE(runner.samples, 20) << "the check was over too soon to watch";
    EXPECT_GE(runner.last, 0.8) << "the progress ended far from its end";
    EXPECT_LT(runner.readsAtTheEnd, runner.reads / 10) << "the progress sat at its end while the check went on reading";
}

// Files whose first entry in the engine's table list may be a view or a
// virtual table, where the engine's own whole-file check skips the free list
// and the pages no table uses. Sound ones are written to; with the header's
// free-page count raised (what a damaged free list looks like to the
// engine) the write is refused and the file left as it was.
TEST_F(ConnectionTest, TheCheckBeforeAWriteSeesTheFreeListAlsoInFilesWithViewsAndVirtualTables) {
    const std::string rows =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 400)"
        " INSERT INTO adm (id, f_user) SELECT i, hex(randomblob(200)) FROM n; DELETE FROM adm WHERE id > 100;";
    struct Case {
        const char* name;
        std::string schema;
    };
    const std::string adm = "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT);" + rows;
    const std::string view = "CREATE VIEW v AS SELECT * FROM adm;";
    const Case cases[] = {
        {"view", adm + view},
        {"full-text index", adm + "CREATE VIRTUAL TABLE adm_fts USING fts5(f_user, content='adm', content_rowid='id');"
                                  "INSERT INTO adm_fts (adm_fts) VALUES ('rebuild');"
                                  "CREATE VIEW v AS SELECT * FROM adm_fts;"},
        {"incremental auto-vacuum", "PRAGMA auto_vacuum = INCREMENTAL;" + adm + view},
        {"a table named dbstat", adm + "CREATE TABLE dbstat (x);" + view},
        {"without rowid", "CREATE TABLE adm (id INTEGER PRIMARY KEY, f_user TEXT) WITHOUT ROWID;" + rows + view},
    };
    // The free-page count (big-endian at offset 36) raised by 3, which the
    // walk of the free list finds; and the free list cut off the header (its
    // first trunk page at offset 32, and the count, zero), which leaves pages
    // that nothing uses: only counting the pages finds that.
    struct Damage {
        const char* name;
        void (*apply)(std::string& bytes);
    };
    const Damage damages[] = {
        {"free-page count raised", [](std::string& bytes) { bytes[39] = static_cast<char>(bytes[39] + 3); }},
        {"free list cut off", [](std::string& bytes) { bytes.replace(32, 8, 8, '\0'); }},
    };
    for (const Case& c : cases) {
        for (const Damage& damage : damages) {
            SCOPED_TRACE(std::string(c.name) + ", " + damage.name);
            const std::string file = dir.File(std::string(c.name) + ".s3db");
            fs::remove(file);
            SqliteFile(file).Exec(c.schema);
            ASSERT_NE(SqliteFile(file).Column("PRAGMA freelist_count"), Strings{"0"}) << "no free pages to check";
            connection.SetDatabase(file);
            EXPECT_NO_THROW(Exec("INSERT INTO adm (id, f_user) VALUES (1000, 'sound')"));
            connection.Disconnect();

            std::string bytes = ReadFileBytes(file);
            damage.apply(bytes);
            WriteFileBytes(file, bytes);
            ASSERT_EQ(SqliteFile(file).Column("PRAGMA quick_check"), Strings{"ok"}) << "the engine sees it itself";
            connection.SetDatabase(file);
            EXPECT_TRUE(RaisesDatabaseError([&] { Exec("INSERT INTO adm (id, f_user) VALUES (1001, 'damaged')"); },
                                            "malformed"));
            connection.Disconnect();
            EXPECT_EQ(ReadFileBytes(file), bytes) << "the damaged file was written to";
        }
    }
}

// Another program renames a new file over the one the connection has open.
// Nothing is written to either file: inside a transaction every statement
// fails with a message that says so, until the transaction ends and closes
// the connection; the next statement opens the new file. The log the
// connection wrote beside the path is emptied, so no reader takes it for the
// new file's, and the new file keeps its rows.
TEST_F(ConnectionTest, AFileReplacedUnderTheConnectionIsNotWrittenAndTheNextStatementOpensTheNewFile) {
    if (dbaccess::kNativePathStyle != dbaccess::PathStyle::Posix)
        GTEST_SKIP() << "Windows renames nothing over a file the engine holds open";
    constexpr int kDbMoved = 8 | (4 << 8);  // SQLITE_READONLY_DBMOVED
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
        CreateAdm({"old"});
        SqliteFile(path).Exec(std::string("PRAGMA journal_mode=") + journal);
        const std::string replacement = path + ".new";
        CreateSampleDatabase(replacement, {"new 1", "new 2"});
        Exec("DELETE FROM adm");  // leaves frames in a log

        fs::rename(replacement, path);
        connection.StartTransaction();
        for (int statement = 0; statement < 2; ++statement) {
            const auto refused = CaughtDatabaseError([&] { Exec("INSERT INTO adm (f_user) VALUES ('x')"); });
            ASSERT_TRUE(refused);
            EXPECT_EQ(std::string(refused->what()), dbaccess::FileMovedMessage(path));
            EXPECT_EQ(refused->ExtendedCode(), kDbMoved);
        }
        EXPECT_NO_THROW(connection.Rollback());
        EXPECT_FALSE(connection.Connected());
        if (fs::exists(path + "-wal")) { EXPECT_EQ(fs::file_size(path + "-wal"), 0u) << "the old log was left full"; }
        EXPECT_EQ(SqliteFile(path).Column("SELECT f_user FROM adm ORDER BY rowid"), (Strings{"new 1", "new 2"}));

        Exec("INSERT INTO adm (f_user) VALUES ('mine')");
        EXPECT_EQ(SqliteFile(path).Column("SELECT f_user FROM adm ORDER BY rowid"),
                  (Strings{"new 1", "new 2", "mine"}));
        connection.Disconnect();
    }
}

// The file is replaced while the check before a write runs, after the
// connection found it in place: the write goes to the old file, and the
// statement fails rather than report a write the file at the path lacks.
TEST_F(ConnectionTest, AWriteThatWentToAFileReplacedMeanwhileFails) {
    if (dbaccess::kNativePathStyle != dbaccess::PathStyle::Posix)
        GTEST_SKIP() << "Windows renames nothing over a file the engine holds open";
    for (const char* journal : {"DELETE", "WAL"}) {
        SCOPED_TRACE(journal);
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) fs::remove(path + suffix);
        CreateAdm({"old"});
        SqliteFile(path).Exec(std::string("PRAGMA journal_mode=") + journal);
        const std::string replacement = path + ".new";
        CreateSampleDatabase(replacement, {"new"});
        InlineCheckRunner runner;
        runner.during = [&](dbaccess::FileCheck&) { fs::rename(replacement, path); };
        connection.SetFileCheckRunner(&runner);

        const auto refused = CaughtDatabaseError([&] { Exec("INSERT INTO adm (f_user) VALUES ('x')"); });
        ASSERT_TRUE(refused);
        EXPECT_EQ(std::string(refused->what()), dbaccess::FileMovedMessage(path));
        EXPECT_FALSE(connection.Connected());
        EXPECT_EQ(SqliteFile(path).Column("SELECT f_user FROM adm ORDER BY rowid"), (Strings{"new"}));
        connection.SetFileCheckRunner(nullptr);
    }
}

TEST_F(ConnectionTest, DestroyingTheConnectionFirstClosesAndReleasesItsQueries) {
    CreateAdm({"1"});
    {
        TZConnection shortLived;
        shortLived.SetDatabase(path);
        query.SetConnection(&shortLived);
        query.SetSQL("SELECT * FROM adm");
        query.Open();
        ASSERT_TRUE(query.Active());
    }
    EXPECT_FALSE(query.Active());
    EXPECT_EQ(query.Connection(), nullptr);
    EXPECT_TRUE(RaisesDatabaseError([&] { query.Open(); }, "no connection"));
}

}  // namespace
