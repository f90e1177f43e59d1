/*
 * Drives the database commands through a fresh set of components, records how each ended as an
 * Outcome, and judges what it left in the file. RunCommand turns messages and exceptions into an
 * Outcome, which crosses a process boundary as length-prefixed text when the command ran in a
 * child. CheckTrial then compares the file, read through a separate connection, with the rows
 * before the command and the rows it should have produced. Rows from both sides are spelled by
 * CellText, so plain string comparison suffices. SweepReport tallies the trials and depends on
 * their order, since the last one has to be free of faults.
 */
#include "support/SweepHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string_view>

#include "dbaccess/StoredSettings.h"
#include "support/SampleDatabase.h"

namespace reliability {
namespace {

using testsupport::CellKind;

CellKind KindOf(dbaccess::CellType type) {
    switch (type) {
        case dbaccess::CellType::Null: return CellKind::Null;
        case dbaccess::CellType::Integer: return CellKind::Integer;
        case dbaccess::CellType::Real: return CellKind::Real;
        case dbaccess::CellType::Text: return CellKind::Text;
        case dbaccess::CellType::Blob: return CellKind::Blob;
    }
    // Reached just for a value outside the enumeration, since each case above returns.
    return CellKind::Null;
}

// An outcome as a child hands it to its parent: every text after its length.
void Put(std::string& out, const std::string& text) { out += std::to_string(text.size()) + ':' + text; }

// Cuts one text off the front of `in`: "3:abc1:x" gives "abc" and leaves "1:x". Going by length
// lets a text hold colons or line breaks of its own.
std::string Take(std::string_view& in) {
    const std::size_t colon = in.find(':');
    if (colon == std::string_view::npos) throw std::runtime_error("a child's report is cut short");
    const std::size_t size = std::stoul(std::string(in.substr(0, colon)));
    // The header is subtracted from what is there rather than added to `size`, so a huge length
    // cannot wrap round and pass.
    if (in.size() - colon - 1 < size) throw std::runtime_error("a child's report is cut short");
    std::string text(in.substr(colon + 1, size));
    in.remove_prefix(colon + 1 + size);
    return text;
}

// The count goes first, as a text of its own, so the reader knows where the list ends: {"a", "b"}
// becomes "1:21:a1:b".
void PutTexts(std::string& out, const std::vector<std::string>& texts) {
    Put(out, std::to_string(texts.size()));
    for (const std::string& text : texts) Put(out, text);
}

std::vector<std::string> TakeTexts(std::string_view& in) {
    std::vector<std::string> texts(std::stoul(Take(in)));
    for (std::string& text : texts) text = Take(in);
    return texts;
}

// The fields carry no names, so their order is the format and Decode must take them in the same
// one. A success without any texts is "1:00:1:01:0".
std::string Encode(const Outcome& outcome) {
    std::string out;
    Put(out, std::to_string(static_cast<int>(outcome.kind)));
    Put(out, outcome.raised);
    PutTexts(out, outcome.progress);
    PutTexts(out, outcome.messages);
    return out;
}

Outcome Decode(std::string_view in) {
    Outcome outcome;
    outcome.kind = static_cast<Outcome::Kind>(std::stoi(Take(in)));
    outcome.raised = Take(in);
    outcome.progress = TakeTexts(in);
    outcome.messages = TakeTexts(in);
    return outcome;
}

// The quotes keep an empty text visible, which matters because progress starts with one: {"", "1"}
// reads '','1'.
std::string JoinProgress(const std::vector<std::string>& texts) {
    std::string joined;
    for (const std::string& text : texts) {
        if (!joined.empty()) joined += ',';
        joined += '\'' + text + '\'';
    }
    return joined;
}

}  // namespace

// "", "1", ..., "k" (k from 0 to 50), then "OK" when `finished`.
bool IsProgressOfInsert(const std::vector<std::string>& progress, bool finished) {
    if (progress.empty() || progress[0] != "") return false;
    // For a lone "" with `finished` set this wraps below zero; the size test on the next line
    // rejects that list before the number is used as a bound.
    const std::size_t numbers = progress.size() - 1 - (finished ? 1 : 0);
    if (progress.size() < 1 + (finished ? 1u : 0u) || numbers > 50) return false;
    for (std::size_t i = 1; i <= numbers; ++i)
        if (progress[i] != std::to_string(i)) return false;
    // A finished run thus has exactly 52 entries: "", "1" to "50", "OK". An unfinished one may
    // stop after any number, even right after "".
    if (finished) return numbers == 50 && progress.back() == "OK";
    return true;
}

// The two refused texts are SQLite's wording for "no error" and for a code it does not know;
// seeing either means the real reason was lost on the way.
bool IsClearMessage(const std::string& message) {
    return !message.empty() && message != "not an error" && message != "unknown error";
}

const char* NameOf(Command command) {
    switch (command) {
        case Command::InsertFifty: return "insert50";
        case Command::ClearData: return "clear";
        case Command::ShowAll: return "all";
    }
    return "?";
}

const char* NameOf(Journal journal) { return journal == Journal::Wal ? "wal" : "rollback"; }

// `commands` is declared last, so the components handed to it are constructed before it and
// destroyed after it. The file layer and timeout are set after the stored settings, so that these
// arguments have the last word, and before Connect, which opens the file.
Program::Program(const std::string& path, const std::string& vfs, int busyTimeoutMs)
    : commands(connection, query, display, path) {
    dbaccess::ApplyStoredSettings(connection, query, source);
    connection.SetVfs(vfs);
    connection.SetBusyTimeoutMs(busyTimeoutMs);
    commands.Connect();
}

Rows Program::ShowAll() {
    commands.ShowAll();
    return ShownRows();
}

// Fetches to the end before counting, so that rows not yet fetched are not missed. A row comes out
// as "integer:1|text:1", the form ReadRows gives, which lets CheckTrial compare the two.
Rows Program::ShownRows() {
    while (query.CanFetchMore()) query.FetchMore();
    Rows rows;
    for (std::size_t r = 0; r < query.RecordCount(); ++r) {
        std::string row;
        for (int c = 0; c < query.FieldCount(); ++c) {
            const dbaccess::CellView cell = query.Cell(r, c);
            if (c) row += '|';
            row += testsupport::CellText(KindOf(cell.type), cell.integer, cell.real, cell.bytes);
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

std::string Outcome::Describe() const {
    std::string text;
    switch (kind) {
        case Kind::Succeeded: text = "succeeded"; break;
        case Kind::ShowedError: text = "showed the message"; break;
        case Kind::Raised: text = "raised \"" + raised + "\""; break;
    }
    return text + ", progress [" + JoinProgress(progress) + "], messages [" + JoinProgress(messages) + "]";
}

// Clears the display first, so that one Program can run several commands without mixing their
// texts. Progress and messages are copied after the try block, which keeps what was shown before
// an exception.
Outcome RunCommand(Program& program, Command command) {
    program.display = RecordingDisplay();
    Outcome outcome;
    try {
        switch (command) {
            case Command::InsertFifty: program.commands.InsertFifty(); break;
            case Command::ClearData: program.commands.ClearData(); break;
            case Command::ShowAll: program.commands.ShowAll(); break;
        }
    } catch (const std::exception& error) {
        outcome.kind = Outcome::Kind::Raised;
        outcome.raised = error.what();
    }
    outcome.progress = program.display.progress;
    outcome.messages = program.display.messages;
    // Raised takes precedence: a command that showed a message and then raised stays Raised with
    // its messages kept, and CheckTrial reports that pair for an insert.
    if (outcome.kind == Outcome::Kind::Succeeded && !outcome.messages.empty())
        outcome.kind = Outcome::Kind::ShowedError;
    return outcome;
}

// The child reports "0" when it ran no command, else "1" followed by the encoded outcome.
ChildCommand RunCommandInChild(const std::function<std::optional<Outcome>()>& command, std::chrono::seconds limit) {
    ChildCommand run;
    run.exit = RunInChild(
        [&]() -> std::string {
            const std::optional<Outcome> outcome = command();
            if (!outcome) return "0";
            // Appended, not "1" + ...: GCC 12 warns of a false overlap there.
            std::string report = "1";
            report += Encode(*outcome);
            return report;
        },
        limit);
    // After a crash, a hang or a "0" the outcome stays empty; `exit` tells these apart. A report
    // cut short makes Decode raise here, in the parent.
    if (run.exit.ExitedWith(0) && run.exit.report.starts_with('1'))
        run.outcome = Decode(std::string_view(run.exit.report).substr(1));
    return run;
}

// ExistingOnly makes a missing file an error; creating an empty one would hide that the file was
// lost. The helpers below open a connection for a single call and close it on return, so they hold
// no lock into the next trial.
testsupport::SqliteFile OtherProgram(const std::string& path) {
    testsupport::SqliteFile file(path, testsupport::SqliteFile::Open::ExistingOnly);
    file.SetBusyTimeoutMs(10000);
    return file;
}

std::string IntegrityCheck(const std::string& path) { return OtherProgram(path).IntegrityCheck(); }

Rows ReadRows(const std::string& path) { return OtherProgram(path).Rows(commands::TestCommands::kSelectText); }

void ExecOnFile(const std::string& path, const std::string& sql) { OtherProgram(path).Exec(sql); }

// WAL mode is stored in the file itself, so connections opened later use it without asking. The
// table must exist before ResetSweepTable, which fills it through a second connection.
void CreateSweepDatabase(const std::string& path, Journal journal) {
    testsupport::SqliteFile file(path);
    file.Exec(std::string("PRAGMA journal_mode=") + (journal == Journal::Wal ? "WAL" : "DELETE"));
    file.Exec(testsupport::SampleSchema());
    ResetSweepTable(path);
}

// Explicit ids make the result the same whatever was in the table before. The single transaction
// means another connection sees the old rows or the new ones, never an empty table between; with
// `rows` below 1 just the delete remains.
void ResetSweepTable(const std::string& path, int rows) {
    ExecOnFile(path, "BEGIN; DELETE FROM adm; " +
                         testsupport::NumberedRowsSql("adm (id, f_user)", "i, CAST(i AS TEXT)", rows) + "; COMMIT;");
}

// Follows SQLite's rule for an INTEGER PRIMARY KEY: a new row gets the largest id plus one. After
// "integer:50|text:50" come "integer:51|text:1" to "integer:100|text:50"; with no rows before, ids
// start at 1.
Rows PlusFifty(const Rows& before) {
    std::int64_t lastId = 0;
    for (const std::string& row : before) {
        const std::size_t end = row.find('|');
        if (row.rfind("integer:", 0) == 0) lastId = std::max<std::int64_t>(lastId, std::stoll(row.substr(8, end - 8)));
    }
    Rows after = before;
    for (int n = 1; n <= commands::TestCommands::kRowsToInsert; ++n)
        after.push_back("integer:" + std::to_string(lastId + n) + "|text:" + std::to_string(n));
    return after;
}

// Gathers every problem it finds into one text instead of stopping at the first; just a file that
// cannot be read ends it early, as the later checks need its rows.
std::string CheckTrial(Command command, const Outcome& outcome, const Rows& before,
                       const std::optional<Rows>& shownAfter, const std::string& showAllError,
                       const std::string& path) {
    std::ostringstream problems;
    const std::string integrity = IntegrityCheck(path);
    if (integrity != "ok") problems << "integrity check: " << integrity << "; ";
    Rows inFile;
    try {
        inFile = ReadRows(path);
    } catch (const std::exception& error) {
        return problems.str() + error.what();
    }
    const Rows done = command == Command::InsertFifty ? PlusFifty(before)
                      : command == Command::ClearData ? Rows{}
                                                      : before;
    // A command must take effect wholly or not at all. An insert on 50 rows may leave those 50 or
    // 100, nothing between; for "all" both states are the same, so any change counts.
    if (inFile != before && inFile != done)
        problems << "the file holds " << inFile.size() << " rows, neither the " << before.size()
                 << " before nor the " << done.size() << " after; ";
    // Compared with the file rather than with the expected rows, so this catches a query that
    // shows something other than what is stored.
    if (!shownAfter)
        problems << "a following \"all\" failed: " << showAllError << "; ";
    else if (*shownAfter != inFile)
        problems << "a following \"all\" showed " << shownAfter->size() << " rows, the file holds " << inFile.size()
                 << "; ";

    const bool insert = command == Command::InsertFifty;
    if (!insert && (!outcome.progress.empty() || !outcome.messages.empty()))
        problems << "the command showed progress or a message; ";
    switch (outcome.kind) {
        case Outcome::Kind::Succeeded:
            if (inFile != done) problems << "reported done, but the file does not hold its work; ";
            if (insert && !IsProgressOfInsert(outcome.progress, true)) problems << "progress is not 1 to 50, OK; ";
            break;
        case Outcome::Kind::ShowedError:
            if (!insert || outcome.messages != std::vector<std::string>{"error"})
                problems << "unexpected messages; ";
            if (inFile != before) problems << "showed \"error\" but the file kept the rows it rolled back; ";
            if (!IsProgressOfInsert(outcome.progress, false)) problems << "progress is not 1 to k; ";
            break;
        // An error may surface before or after the work reached the file, so either state accepted
        // above will do here; the message and the progress are what is checked.
        case Outcome::Kind::Raised:
            if (!IsClearMessage(outcome.raised)) problems << "the error says nothing: \"" << outcome.raised << "\"; ";
            if (insert && !IsProgressOfInsert(outcome.progress, false)) problems << "progress is not 1 to k; ";
            if (insert && !outcome.messages.empty()) problems << "showed a message and raised; ";
            if (command == Command::ShowAll && inFile != before) problems << "\"all\" changed the file; ";
            break;
    }
    return problems.str();
}

std::string SweepName(const std::string& kind, const CommandCase& c) {
    return kind + "." + NameOf(c.command) + "." + NameOf(c.journal) + "." +
           (c.persistence == testsupport::Persistence::Once ? "once" : "persistent");
}

// Drops everything up to the first dot; without a dot the whole name stays, since npos + 1 is 0.
// Other characters become '_' because GoogleTest names allow no dots.
std::string TestNameOf(const std::string& sweepName) {
    std::string name = sweepName.substr(sweepName.find('.') + 1);
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

// Printing from the destructor gives the report line even when a failed assertion leaves the test
// early.
SweepReport::~SweepReport() {
    std::ostringstream line;
    line << "SWEEP name=" << name_ << " trials=" << trials_ << " faults=" << faults_ << " outcome_ok=" << ok_
         << " outcome_failed=" << failed_;
    for (const auto& [key, amount] : extra_) line << ' ' << key << '=' << amount;
    std::cout << line.str() << std::endl;
}

// Counts the trial through the other overload and adds the kind of failure as an extra key, so
// "showed_error" and "raised" split up outcome_failed.
void SweepReport::AddTrial(std::int64_t faultsInjected, const Outcome& outcome) {
    AddTrial(faultsInjected, outcome.Failed());
    switch (outcome.kind) {
        case Outcome::Kind::Succeeded: break;
        case Outcome::Kind::ShowedError: Note("showed_error"); break;
        case Outcome::Kind::Raised: Note("raised"); break;
    }
}

// `lastFaults_` is overwritten each time, so trials must be added in the order they ran.
void SweepReport::AddTrial(std::int64_t faultsInjected, bool failed) {
    ++trials_;
    faults_ += faultsInjected;
    lastFaults_ = faultsInjected;
    ++(failed ? failed_ : ok_);
}

// Trials with 1, 1 and 0 faults pass: two landed and the last ran clear. With no trial at all both
// checks below fail, as `lastFaults_` is still -1.
void SweepReport::ExpectSweptToTheEnd(Reach reach) const {
    if (reach == Reach::NothingToFail) {
        EXPECT_TRUE(trials_ == 1 && faults_ == 0)
            << name_ << ": the work met a fault it should not reach (" << faults_ << " in " << trials_ << " trials)";
        return;
    }
    EXPECT_GT(faults_, 0) << name_ << ": no fault landed in " << trials_ << " trials";
    EXPECT_EQ(lastFaults_, 0) << name_ << ": the last trial did not run to the end fault-free";
}

}  // namespace reliability
