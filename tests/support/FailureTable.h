#pragma once

// The failure table of docs/failure-table.md as the tests read it: its cells (stage by failure:
// the party named, the message, its next step) and its list of messages (the party each names),
// and what a test needs to walk a cell: the catalogue marked with its codes, a watch on what the
// window shows while the cell runs, the failures made on the cloud simulator, and a clock that
// moves on while the simulators work.

#include "CloudSim.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace FailureTable {

// ---- The page ----

struct Stage
{
    QString name;
    // The test that drives the stage: tests/FailureTable/tst_failure_table_<family>.cpp.
    QString family;
};
// Every stage of the road, in the page's order, and every failure.
const QList<Stage>& stages();
const QStringList& failures();

// One row of the table.
struct Cell
{
    QString stage;
    QString failure;
    QString party;
    QString message;   // a code, the words in double quotes, or "—" for nothing said
    QString nextStep;  // the message's next step, or why the cell cannot happen
    int line = 0;      // on the page, for the failure's text
    // The one form of a failure that names several ("405" of "404/405/410") this test row makes;
    // empty for a failure of one form.
    QString variant;

    bool cannotHappen() const { return message == QLatin1String("cannot happen here"); }
    bool filled() const { return party != QLatin1String("?") && message != QLatin1String("?"); }
    // "sign-in × 5xx", or "sign-in × 404/405/410 (405)": the test row's name.
    QString name() const;
};

// The forms a failure names, each made by a test row of its own: "404/405/410" is three
// statuses; none for a failure of one form.
QStringList variantsOf(const QString& failure);

// One row of the message list: a code, or words shown without a code ("..." on the page).
struct Message
{
    QString key;  // the code, or the words without their quotes
    bool words = false;
    QString party;
    QString nextStep;
    int line = 0;
};

struct Page
{
    QList<Cell> cells;
    QList<Message> messages;
    // What could not be read as a row of its table.
    QStringList problems;

    const Message* message(const QString& key) const;
};

// docs/failure-table.md of the source tree, read anew.
Page readPage();

// The cells a family's test walks: every row of its stages that can happen ("?" rows included,
// which fail).
QList<Cell> cellsOf(const Page& page, const QString& family);

// For a family test's _data function: the column "cell" and a row for each of cellsOf(), one
// for each form of a failure that names several (variantsOf).
void addCellRows(const Page& page, const QString& family);

// A route of the cloud simulator a stage calls, and what its request carries besides the app's
// own bytes.
struct Route
{
    QByteArray method;
    QByteArray path;
    bool token = false;             // the sign-in's bearer token
    bool transmitterBytes = false;  // the transmitter's reply bytes
};

// ---- What the window shows ----

// The simulator's message catalogue with each text led by its code in brackets ("[5000012] We
// could not ..."), installed as the app's catalogue: whatever a sheet or a page shows of it
// tells which message it is. Codes the catalogue lacks show the app's own texts, unmarked.
void markCatalogue(const cloudsim::CloudSim& sim);

// Everything the application shows while a cell runs: each sheet as it opens (and those still
// waiting at the end), the sidebar's words as they are posted, and every label and text on show
// whenever sample() looks. Each text is taken apart into the messages it holds: by a code in
// brackets, by the words of a listed message (a code's words count even without the code).
class Watch : public QObject
{
public:
    explicit Watch(const Page& page);
    ~Watch() override;

    struct Seen
    {
        QString key;    // a code or listed words; empty for a sheet that holds neither
        QString where;  // "sheet", "sidebar", "page"
        QString text;
    };

    // Looks at every sheet and every label on show now.
    void sample();
    QList<Seen> seen() const { return m_seen; }
    bool shows(const QString& key) const;

    // Where the cell's failure is made: `sim`, which the stage's calls go to, and those of them
    // the failure falls on (for a failure that keeps calls from being sent, those it keeps
    // back). What the simulator records from now on must show the failure played on them.
    void failureOn(const cloudsim::CloudSim& sim, const QList<Route>& calls);

    // Why the cell does not hold for what was seen; empty when it does. The simulator's record
    // must show the failure made on the stage's own calls (failureOn). Every message seen
    // counts: one of another party than the cell's fails it (one that names no one where the
    // cell names a party, anything said where the cell says nothing), and so does one of the
    // cell's party whose next step is another, unless it only asks the user to wait meanwhile.
    // `reached`: the stage ended as it does without a failure (for cells that say nothing).
    QString verdict(const Cell& cell, bool reached) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void note(const QString& where, const QString& text, bool mustBeListed);
    void lookAtSheet(QWidget* sheet);
    // Why the simulator's record does not show the cell's failure made; empty when it does.
    QString unmade(const Cell& cell) const;

    const Page& m_page;
    // Each coded message of the page's list by its words, unmarked.
    QHash<QString, QString> m_words;
    QList<Seen> m_seen;
    QSet<QString> m_noted;
    QObject m_observer;
    QPointer<const cloudsim::CloudSim> m_failing;
    QList<Route> m_calls;
    qsizetype m_recordFrom = 0;  // the simulator's record before the failure was made
};

// ---- Making the failure ----

// The answer that plays a cell's failure on a route, for the failures a route's answer makes:
// "dropped", "timed out", "one hung call" (once), "5xx", "408", "429", "2xx unreadable", "4xx",
// "404/405/410" (the cell's variant), "401 with token", "403 with token", "401 without token",
// "403 without token", "4xx to the transmitter's bytes". None for the others ("no network",
// "refused", "never sent: ...", "slow cloud", "local disk", "disk full"), which the test makes
// itself (goOffline, refuseConnections, SlowCloud).
std::optional<cloudsim::Control> controlFor(const Cell& cell);

// The network gone: the platform reports it, the app's flag follows, and the cloud takes no more
// connections (nothing can reach it).
void goOffline(cloudsim::CloudSim& sim);
// The cloud's port closed: every call from now on finds no one there.
void refuseConnections(cloudsim::CloudSim& sim);
// Undoes goOffline for the next test: the platform's report is its own again.
void restoreNetwork();

// A slow cloud: every answer kept back and let go once its delay has passed on the app clock,
// each the next of 6, 10 and 13 s in turn.
class SlowCloud : public QObject
{
public:
    explicit SlowCloud(cloudsim::CloudSim& sim);
    ~SlowCloud() override;
    // Lets go of every answer whose delay has passed.
    void releaseDue();
    // Calls answered so far after their delay.
    int answered() const { return m_answered; }

private:
    struct Waiting
    {
        QByteArray method;
        QByteArray path;
        qint64 dueMs = 0;
    };
    QPointer<cloudsim::CloudSim> m_sim;
    QList<Waiting> m_waiting;
    int m_next = 0;
    int m_answered = 0;
};

// Whether a failure played by a route's answer falls on `route`: a 4xx of the app's own on a call
// without the transmitter's bytes, one to them on a call with them, the token's refusals on calls
// that carry it, a refusal without it on those that do not; every other answer on every route.
bool takes(const QString& failure, const Route& route);

// Plays the cell's failure by the answers of those of `routes` that take it ("one hung call": the
// first of them only). False when no answer plays it (see controlFor).
bool answerWith(const Cell& cell, cloudsim::CloudSim& sim, const QList<Route>& routes);

// Makes the cell's failure happen to a stage whose calls go to `routes` on `sim` and to the host setting
// `host`: the routes' answers (answerWith), the network gone, the port closed, the host setting
// reset ("never sent: no address"), the sign-in's token gone ("never sent: no sign-in"), or a
// slow cloud, which *slow then holds. False for a failure it cannot make ("local disk": the
// stage's own file; "never sent: no address" without a host; "never sent: cloud's data
// unusable", which is the stage's own data).
bool makeFailure(const Cell& cell, cloudsim::CloudSim& sim, const QList<Route>& routes, std::optional<QString>* host,
                 std::unique_ptr<SlowCloud>* slow);

// ---- The clock ----

// The simulators a cell runs against, as runUntil waits for them: the cloud.
struct Simulators
{
    Simulators(const cloudsim::CloudSim* cloud = nullptr)
        : cloud(cloud)
    {
    }
    const cloudsim::CloudSim* cloud;
};

// Moves the app's clock on in `step`s while the simulators work, until `done` holds or `limit`
// of app time has passed. Before each step it lets the event loop run until no request is on
// its way to the cloud but those the cloud keeps waiting, no programmer run is going and no log
// upload either (a little real time at most), so that a loaded machine does not make app time run
// ahead of the simulators; and while a simulator has an answer on its way (ClockHold: a request,
// a transmitter's frame or its way into DFU mode) app time stands still until it has come, as a
// real one takes that time whatever the app's clock says. Each step lets `slow` answer what is
// due and `watch` look.
bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, Simulators sims,
              Watch* watch = nullptr, SlowCloud* slow = nullptr,
              std::chrono::milliseconds step = std::chrono::milliseconds(100));

} // namespace FailureTable

Q_DECLARE_METATYPE(FailureTable::Cell)
