#pragma once

// Shared pieces of the reliability sweeps: a fresh copy of the program's
// database components driven through the four commands, the file checks made
// after each trial, and the one-line report each sweep prints.

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "commands/Display.h"
#include "commands/TestCommands.h"
#include "dbaccess/TDataSource.h"
#include "dbaccess/TZConnection.h"
#include "dbaccess/TZQuery.h"
#include "support/ChildProcess.h"
#include "support/Displays.h"
#include "support/FaultVfs.h"
#include "support/SqliteFile.h"

namespace reliability {

using testsupport::ChildExit;
using testsupport::RecordingDisplay;
using testsupport::RunInChild;

enum class Command { InsertFifty, ClearData, ShowAll };
enum class Journal { Rollback, Wal };

const char* NameOf(Command command);  // "insert50", "clear", "all"
const char* NameOf(Journal journal);  // "rollback", "wal"

// A database file's rows: each row is its cells as "type:text" joined by '|'
// (testsupport::CellText), in the order "select * from adm" gives them.
using Rows = std::vector<std::string>;

// The three database components as the window sets them up, pointed at
// `path` (as after "Connect"), with the commands on them. `vfs` names the
// engine file layer to open through (empty: the engine's default).
struct Program {
    explicit Program(const std::string& path, const std::string& vfs = "", int busyTimeoutMs = 100);

    // Runs "all" and returns the rows it shows, read to the end. Raises what "all" raises.
    Rows ShowAll();
    // The rows the query shows now (none while it is closed), read to the end.
    Rows ShownRows();

    dbaccess::TZConnection connection;
    dbaccess::TZQuery query;
    dbaccess::TDataSource source;
    RecordingDisplay display;
    commands::TestCommands commands;
};

// How a command ended, as the user would see it.
struct Outcome {
    enum class Kind { Succeeded, ShowedError, Raised };
    Kind kind = Kind::Succeeded;
    std::string raised;  // the error's message when kind == Raised
    std::vector<std::string> progress;
    std::vector<std::string> messages;

    bool Failed() const { return kind != Kind::Succeeded; }
    std::string Describe() const;
};

// Runs one command the way a click does; the error that leaves it (which the
// window's error display would show) is caught and recorded.
Outcome RunCommand(Program& program, Command command);

// How a command run in a child process ended: how the child ended, and the
// command's outcome when the child ended normally after running one.
struct ChildCommand {
    ChildExit exit;
    std::optional<Outcome> outcome;
};

// Runs `command` in a forked child, so that a crash or a hang shows as such:
// it returns the outcome of the command it ran, or nothing when it ran none.
// A child still running after `limit` has hung and is killed.
ChildCommand RunCommandInChild(const std::function<std::optional<Outcome>()>& command,
                               std::chrono::seconds limit = std::chrono::seconds(60));

// The file as another program sees it, independent of the layer under test:
// opened through the engine's default file layer, never created, and
// waiting up to ten seconds for a lock.
testsupport::SqliteFile OtherProgram(const std::string& path);
std::string IntegrityCheck(const std::string& path);
Rows ReadRows(const std::string& path);
// Runs SQL on the file (several statements allowed); raises on failure.
void ExecOnFile(const std::string& path, const std::string& sql);

// A database with the sample table in the given journal mode, holding f_user
// "1" to "50" once.
void CreateSweepDatabase(const std::string& path, Journal journal);
// Puts adm back to f_user "1" to "<rows>" once (ids 1 to rows).
void ResetSweepTable(const std::string& path, int rows = 50);

// "", "1", ..., "k" (k from 0 to 50), then "OK" when `finished`: what "insert 50" shows.
bool IsProgressOfInsert(const std::vector<std::string>& progress, bool finished);
// An error message that tells the user something.
bool IsClearMessage(const std::string& message);

// The rows `before` plus those "insert 50" adds (with the next ids).
Rows PlusFifty(const Rows& before);

// Checks what one trial of a command left behind. `outcome` is how the
// command ended, `before` the file's rows before it, `shownAfter` what a
// following "all" in the same process showed (nullopt when it failed, with
// `showAllError` its message). Returns "" when all is well, or what is wrong.
std::string CheckTrial(Command command, const Outcome& outcome, const Rows& before,
                       const std::optional<Rows>& shownAfter, const std::string& showAllError,
                       const std::string& path);

// One case of a sweep of faults over the commands.
struct CommandCase {
    Command command;
    Journal journal;
    testsupport::Persistence persistence;
};
// "<kind>.<command>.<journal>.<once|persistent>", the case's report name.
std::string SweepName(const std::string& kind, const CommandCase& c);

// The cases {first, journal, persistence} of a sweep over `firsts` (the
// commands, say), both journal modes and both ways a fault persists.
template <typename Case, typename First>
std::vector<Case> SweepCases(std::initializer_list<First> firsts) {
    using testsupport::Persistence;
    std::vector<Case> cases;
    for (First first : firsts)
        for (Journal journal : {Journal::Rollback, Journal::Wal})
            for (Persistence persistence : {Persistence::Once, Persistence::FromThenOn})
                cases.push_back({first, journal, persistence});
    return cases;
}

// A sweep's report name as the name of its test: what follows the sweep's
// kind ("oom.insert50.wal.once" gives "insert50_wal_once").
std::string TestNameOf(const std::string& sweepName);

// Whether the faults of a sweep can reach the work it sweeps: a full disk or
// a crash before a write cannot reach "all", which writes nothing.
enum class Reach { FaultsLand, NothingToFail };

// Tallies a sweep and prints its report line:
//   SWEEP name=<name> trials=<n> faults=<n> outcome_ok=<n> outcome_failed=<n> [key=value ...]
class SweepReport {
public:
    explicit SweepReport(std::string name) : name_(std::move(name)) {}
    ~SweepReport();
    SweepReport(const SweepReport&) = delete;
    SweepReport& operator=(const SweepReport&) = delete;

    void AddTrial(std::int64_t faultsInjected, const Outcome& outcome);
    void AddTrial(std::int64_t faultsInjected, bool failed);
    void Note(const std::string& key, std::int64_t amount = 1) { extra_[key] += amount; }
    std::int64_t Noted(const std::string& key) const {
        const auto found = extra_.find(key);
        return found == extra_.end() ? 0 : found->second;
    }
    std::int64_t Trials() const { return trials_; }

    // Fails the test unless the sweep tested what it set out to: with
    // FaultsLand, a fault landed in its trials and its last trial ran to the
    // end fault-free; with NothingToFail, its one trial met no fault. A sweep
    // whose faults never land would otherwise pass having tested nothing.
    void ExpectSweptToTheEnd(Reach reach = Reach::FaultsLand) const;

private:
    std::string name_;
    std::int64_t trials_ = 0;
    std::int64_t faults_ = 0;
    std::int64_t lastFaults_ = -1;  // of the last trial; -1 before the first
    std::int64_t ok_ = 0;
    std::int64_t failed_ = 0;
    std::map<std::string, std::int64_t> extra_;
};

}  // namespace reliability
