#pragma once

#include <QAccessibleWidget>
#include <QObject>
#include <QString>
#include <QWidget>

namespace ui {

class DataSetModel;

// The kinds of result the window says. A screen reader on Windows keeps the
// newest text of each kind and drops older ones still waiting (each kind is
// an activity of its own to UI Automation).
enum class ResultKind { DatabaseSet, InsertDone, RowCount, RowsDeleted };

// Says a short text to a screen reader once, such as the result of a
// command. It is a widget that is never shown, so nothing on screen changes;
// its accessible (AnnouncerAccessible) is a notification named by the text,
// which a screen reader speaks when told it is showing (Orca says
// "notification" and the text). Qt's bridge to AT-SPI passes no text with a
// name change, and Orca ignores name changes of labels, so a changing label
// alone is never heard. Qt's bridge to UI Automation passes on no
// notification at all: on Windows the text is also raised as a UI Automation
// notification of the window (UiaNotification). UI thread only.
class Announcer : public QWidget {
    Q_OBJECT
public:
    explicit Announcer(QWidget* parent = nullptr);

    // Makes `text` the notification's name and tells that it is showing.
    void Say(const QString& text, ResultKind kind);
    // Tells that the last text is no longer showing; nothing when none is.
    void Withdraw();
    // What it says now; empty after Withdraw.
    const QString& Text() const { return text_; }

    // The activity UI Automation groups a kind's notifications by.
    static QString ActivityId(ResultKind kind);

private:
    QString text_;
};

// The notification an assistive technology sees for an Announcer: showing
// while it has a text, hidden otherwise.
class AnnouncerAccessible : public QAccessibleWidget {
public:
    explicit AnnouncerAccessible(Announcer& announcer);

    QString text(QAccessible::Text t) const override;
    QAccessible::State state() const override;
};

// Says how many rows the grid holds once the query has read them all: at
// once when it already has, else when the last rows reach the grid (the idle
// reading takes about a second for a million rows), so the count said is the
// true one and is said once. A reset of the grid, or Cancel, drops a count
// not said yet, and a reading that fails part way says none: its error is
// said instead. The model and the announcer must outlive it. UI thread only.
class RowCountAnnouncement : public QObject {
    Q_OBJECT
public:
    RowCountAnnouncement(DataSetModel& grid, Announcer& announcer, QObject* parent = nullptr);

    void Start();
    void Cancel() { pending_ = false; }
    bool Pending() const { return pending_; }

    // "No rows", "1 row", "50 rows".
    static QString Text(int rows);

private:
    void SayIfAllRead();

    DataSetModel& grid_;
    Announcer& announcer_;
    bool pending_ = false;
};

}  // namespace ui
