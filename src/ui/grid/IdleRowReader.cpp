#include "ui/grid/IdleRowReader.h"

#include <QElapsedTimer>
#include <QEvent>
#include <QWidget>

#include "dbaccess/TDataSource.h"
#include "dbaccess/TZQuery.h"
#include "ui/grid/DataSetModel.h"

namespace ui {

namespace {

// Rows read between two looks at the clock: small enough to keep a slice near
// its time, large enough that telling the data source's listeners of each
// step costs little.
constexpr std::size_t kRowsPerStep = 2048;
constexpr int kPaintWaitMilliseconds = 100;

}  // namespace

IdleRowReader::IdleRowReader(DataSetModel& model, dbaccess::TDataSource& source, QWidget& firstScreen,
                             QObject* parent)
    : QObject(parent), model_(model), source_(source), firstScreen_(firstScreen) {
    slices_.setInterval(0);
    connect(&slices_, &QTimer::timeout, this, &IdleRowReader::ReadSlice);
    paintWait_.setSingleShot(true);
    paintWait_.setInterval(kPaintWaitMilliseconds);
    connect(&paintWait_, &QTimer::timeout, this, &IdleRowReader::StartSlices);
    firstScreen_.installEventFilter(this);
    listenerId_ = source_.AddListener([this](const dbaccess::DataEvent& event) { FollowQuery(event); });
}

IdleRowReader::~IdleRowReader() { source_.RemoveListener(listenerId_); }

void IdleRowReader::FollowQuery(const dbaccess::DataEvent& event) {
    using Kind = dbaccess::DataEvent::Kind;
    if (event.kind == Kind::Closed) {
        Stop();
    } else if (event.kind == Kind::Opened) {
        Stop();
        const dbaccess::TZQuery* query = source_.DataSet();
        if (!query || !query->CanFetchMore()) return;
        waitingForPaint_ = true;
        paintWait_.start();
    }
}

bool IdleRowReader::eventFilter(QObject* watched, QEvent* event) {
    // The paint is under way: the slices' timer fires after it has finished.
    if (watched == &firstScreen_ && event->type() == QEvent::Paint && waitingForPaint_) StartSlices();
    return false;
}

void IdleRowReader::StartSlices() {
    waitingForPaint_ = false;
    paintWait_.stop();
    sinceShown_.start();
    slices_.start();
}

void IdleRowReader::Stop() {
    waitingForPaint_ = false;
    paintWait_.stop();
    slices_.stop();
}

void IdleRowReader::ReadSlice() {
    const dbaccess::TZQuery* query = source_.DataSet();
    if (!query || !query->Active() || !query->CanFetchMore()) {
        Stop();
        return;
    }
    QElapsedTimer clock;
    clock.start();
    do {
        // A failed read is held and told by the model, after the rows read
        // before it; the query reads no further.
        if (!model_.ReadAhead(kRowsPerStep)) {
            Stop();
            return;
        }
    } while (query->CanFetchMore() && clock.elapsed() < kSliceMilliseconds);
    if (!query->CanFetchMore()) {
        Stop();
        ShowRowsRead();
    } else if (sinceShown_.elapsed() >= kShowMilliseconds) {
        ShowRowsRead();
    }
}

void IdleRowReader::ShowRowsRead() {
    model_.ShowRowsRead();
    sinceShown_.start();
}

}  // namespace ui
