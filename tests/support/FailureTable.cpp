#include "FailureTable.h"

#include "ClockHold.h"
#include "SimPages.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/LogUpload.h"
#include "TUHelpers/Notifications.h"
#include "TUHelpers/ProgrammerTool.h"
#include "TUModels/JsonCoding.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Clock.h"
#include "platform/HttpSession.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

namespace FailureTable {

namespace {

const QString kNothing = QStringLiteral("—");

QString pagePath()
{
    return QStringLiteral(TU_SOURCE_DIR "/docs/failure-table.md");
}

// The cells of a table row, trimmed; none for a line that is no row or the rule under a head.
std::optional<QStringList> rowCells(const QString& line)
{
    const QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('|')) || !text.endsWith(QLatin1Char('|')))
        return std::nullopt;
    QStringList cells = text.mid(1, text.size() - 2).split(QLatin1Char('|'));
    for (QString& cell : cells)
        cell = cell.trimmed();
    if (!cells.isEmpty() && cells.first().startsWith(QStringLiteral("---")))
        return std::nullopt;
    return cells;
}

bool quoted(const QString& text)
{
    return text.size() >= 2 && text.startsWith(QLatin1Char('"')) && text.endsWith(QLatin1Char('"'));
}

// Every text a widget shows of its own.
QStringList textsOf(const QWidget* widget)
{
    QStringList texts;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        texts << label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
        texts << button->text();
    else if (const auto* edit = qobject_cast<const QTextEdit*>(widget))
        texts << edit->toPlainText();
    else if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget))
        texts << plain->toPlainText();
    if (const auto* box = qobject_cast<const QMessageBox*>(widget))
        texts << box->text() << box->informativeText();
    texts.removeAll(QString());
    return texts;
}

// Whether `text` holds a message's words: each piece between its placeholders (XXXX a folder,
// CCCC a code), in order.
bool showsWords(const QString& text, const QString& words)
{
    static const QRegularExpression kPlaceholder(QStringLiteral("XXXX|CCCC"));
    if (words.trimmed().isEmpty())
        return false;
    qsizetype from = 0;
    for (const QString& part : words.split(kPlaceholder, Qt::SkipEmptyParts)) {
        const QString piece = part.trimmed();
        if (piece.isEmpty())
            continue;
        const qsizetype at = text.indexOf(piece, from);
        if (at < 0)
            return false;
        from = at + piece.size();
    }
    return true;
}

} // namespace

const QList<Stage>& stages()
{
    static const QList<Stage> kStages{
        {QStringLiteral("sign-in"), QStringLiteral("sign_in")},
        {QStringLiteral("reading: identity chain"), QStringLiteral("reading")},
        {QStringLiteral("reading: values push"), QStringLiteral("reading")},
        {QStringLiteral("reading: user record"), QStringLiteral("reading")},
        {QStringLiteral("offer read"), QStringLiteral("pages")},
        {QStringLiteral("quiz load"), QStringLiteral("pages")},
        {QStringLiteral("history read"), QStringLiteral("pages")},
        {QStringLiteral("review-changes read"), QStringLiteral("pages")},
        {QStringLiteral("quiz verdict"), QStringLiteral("pages")},
        {QStringLiteral("help request"), QStringLiteral("help")},
        {QStringLiteral("run: hash"), QStringLiteral("run")},
        {QStringLiteral("run: MD5 read"), QStringLiteral("run")},
        {QStringLiteral("run: unlock relay"), QStringLiteral("run")},
        {QStringLiteral("run: DFU entry"), QStringLiteral("run")},
        {QStringLiteral("firmware download"), QStringLiteral("download")},
        {QStringLiteral("write"), QStringLiteral("run")},
        {QStringLiteral("read-back"), QStringLiteral("run")},
    };
    return kStages;
}

const QStringList& failures()
{
    static const QStringList kFailures{
        QStringLiteral("no network"),
        QStringLiteral("refused"),
        QStringLiteral("dropped"),
        QStringLiteral("timed out"),
        QStringLiteral("5xx"),
        QStringLiteral("408"),
        QStringLiteral("429"),
        QStringLiteral("2xx unreadable"),
        QStringLiteral("4xx"),
        QStringLiteral("404/405/410"),
        QStringLiteral("401 with token"),
        QStringLiteral("403 with token"),
        QStringLiteral("401 without token"),
        QStringLiteral("403 without token"),
        QStringLiteral("4xx to the transmitter's bytes"),
        QStringLiteral("never sent: no address"),
        QStringLiteral("slow cloud"),
        QStringLiteral("one hung call"),
        QStringLiteral("local disk"),
        QStringLiteral("never sent: no sign-in"),
        QStringLiteral("never sent: cloud's data unusable"),
        QStringLiteral("disk full"),
    };
    return kFailures;
}

QString Cell::name() const
{
    const QString name = stage + QStringLiteral(" × ") + failure;
    return variant.isEmpty() ? name : name + QStringLiteral(" (%1)").arg(variant);
}

QStringList variantsOf(const QString& failure)
{
    static const QRegularExpression kStatuses(QStringLiteral("^\\d{3}(/\\d{3})+$"));
    return kStatuses.match(failure).hasMatch() ? failure.split(QLatin1Char('/')) : QStringList();
}

const Message* Page::message(const QString& key) const
{
    for (const Message& entry : messages)
        if (entry.key == key)
            return &entry;
    return nullptr;
}

Page readPage()
{
    Page page;
    QFile file(pagePath());
    if (!file.open(QIODevice::ReadOnly)) {
        page.problems << QStringLiteral("%1 cannot be read").arg(pagePath());
        return page;
    }
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QString section;
    bool headSeen = false;
    for (int i = 0; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        if (line.startsWith(QStringLiteral("## "))) {
            section = line.mid(3).trimmed();
            headSeen = false;
            continue;
        }
        const std::optional<QStringList> cells = rowCells(line);
        if (!cells)
            continue;
        // The first row of a table is its head.
        if (!std::exchange(headSeen, true))
            continue;
        const auto bad = [&](const QString& why) { page.problems << QStringLiteral("line %1: %2").arg(i + 1).arg(why); };
        if (section == QLatin1String("Messages")) {
            if (cells->size() != 3) {
                bad(QStringLiteral("a message row has three cells"));
                continue;
            }
            Message entry;
            entry.words = quoted(cells->at(0));
            entry.key = entry.words ? cells->at(0).mid(1, cells->at(0).size() - 2) : cells->at(0);
            entry.party = cells->at(1);
            entry.nextStep = cells->at(2);
            entry.line = i + 1;
            page.messages << entry;
        } else if (section == QStringLiteral("Stage × failure")) {
            if (cells->size() != 5) {
                bad(QStringLiteral("a cell row has five cells"));
                continue;
            }
            Cell cell{cells->at(0), cells->at(1), cells->at(2), cells->at(3), cells->at(4), i + 1, QString()};
            if (quoted(cell.message))
                cell.message = cell.message.mid(1, cell.message.size() - 2);
            page.cells << cell;
        }
    }
    return page;
}

QList<Cell> cellsOf(const Page& page, const QString& family)
{
    QSet<QString> ofFamily;
    for (const Stage& stage : stages())
        if (stage.family == family)
            ofFamily << stage.name;
    QList<Cell> cells;
    for (const Cell& cell : page.cells)
        if (ofFamily.contains(cell.stage) && !cell.cannotHappen())
            cells << cell;
    return cells;
}

void addCellRows(const Page& page, const QString& family)
{
    QTest::addColumn<Cell>("cell");
    for (const Cell& cell : cellsOf(page, family)) {
        const QStringList variants = variantsOf(cell.failure);
        if (variants.isEmpty())
            QTest::newRow(qPrintable(cell.name())) << cell;
        for (const QString& variant : variants) {
            Cell form = cell;
            form.variant = variant;
            QTest::newRow(qPrintable(form.name())) << form;
        }
    }
}

// ---- What the window shows ----

void markCatalogue(const cloudsim::CloudSim& sim)
{
    QList<StructTuaMessage> catalogue{tuaMessageFallbackEntry(QString(), QString())};
    if (const std::optional<QByteArray> body = sim.fixture(QStringLiteral("otw/GetTUAMessage.json")))
        if (const auto entries = JsonCoding::decode<QList<StructTuaMessage>>(*body))
            catalogue += entries.value();
    for (StructTuaMessage& entry : catalogue)
        entry.messagerDescriptionUserFriendly =
            QStringLiteral("[%1] ").arg(entry.messageCode) + entry.messagerDescriptionUserFriendly;
    TuaMessage = catalogue;
}

namespace {

// Each coded message of the page's list by its words: the simulator's catalogue, or the
// application's own text where the catalogue lacks the code.
QHash<QString, QString> wordsOfCodes(const Page& page)
{
    // Read once: a simulator loads all its fixtures, and every cell's watch asks.
    static const QHash<QString, QString> catalogue = [] {
        QHash<QString, QString> texts;
        if (const std::optional<QByteArray> body = cloudsim::CloudSim().fixture(QStringLiteral("otw/GetTUAMessage.json")))
            if (const auto entries = JsonCoding::decode<QList<StructTuaMessage>>(*body))
                for (const StructTuaMessage& entry : entries.value())
                    texts.insert(entry.messageCode, entry.messagerDescriptionUserFriendly);
        return texts;
    }();
    QHash<QString, QString> words;
    for (const Message& entry : page.messages) {
        if (entry.words || entry.key == kNothing)
            continue;
        QString text = catalogue.value(entry.key);
        if (text.isEmpty())
            if (const auto own = GlobalManager::shared().catalogueEntry(entry.key, MessageCatalogue::CodeMatch::exact);
                own && own->messageCode == entry.key)
                text = own->messagerDescriptionUserFriendly;
        if (!text.isEmpty())
            words.insert(entry.key, text);
    }
    return words;
}

} // namespace

Watch::Watch(const Page& page)
    : m_page(page)
    , m_words(wordsOfCodes(page))
{
    qApp->installEventFilter(this);
    NotificationCenter::defaultCenter().addObserver(&m_observer, Notifications::TransmitterReadingWaits,
                                                    [this](const Notification& posted) {
                                                        const QString text = posted.object.toString();
                                                        if (!text.isEmpty())
                                                            note(QStringLiteral("sidebar"), text, true);
                                                    });
}

Watch::~Watch()
{
    qApp->removeEventFilter(this);
}

bool Watch::eventFilter(QObject* watched, QEvent* event)
{
    // A sheet is read as it opens: one that gives way to another would be gone by the end.
    if (event->type() == QEvent::Show)
        if (auto* sheet = qobject_cast<QDialog*>(watched))
            lookAtSheet(sheet);
    return QObject::eventFilter(watched, event);
}

void Watch::lookAtSheet(QWidget* sheet)
{
    // A sheet's buttons say nothing of who failed: its words are the rest. (A sheet that fills
    // its words in as it shows has only its buttons at its Show: it is read again at the next
    // sample.)
    QStringList texts = textsOf(sheet);
    for (const QWidget* part : sheet->findChildren<QWidget*>())
        if (!qobject_cast<const QAbstractButton*>(part))
            texts += textsOf(part);
    note(QStringLiteral("sheet"), texts.join(QStringLiteral(" / ")).replace(QLatin1Char('\n'), QLatin1Char(' ')), true);
}

void Watch::sample()
{
    for (QWidget* widget : QApplication::allWidgets()) {
        // Sheets still waiting behind another are read too: they come up once it has gone.
        if (auto* sheet = qobject_cast<QDialog*>(widget)) {
            lookAtSheet(sheet);
            continue;
        }
        // A sheet's words are read with their sheet; a button names what it does, not who
        // failed. Every other text on show is read: a page's own words are no message, and
        // whatever else it holds is counted against the cell.
        if (!widget->isVisible() || qobject_cast<QDialog*>(widget->window()) || qobject_cast<QAbstractButton*>(widget))
            continue;
        for (const QString& text : textsOf(widget))
            note(QStringLiteral("page"), text, false);
    }
}

void Watch::note(const QString& where, const QString& text, bool mustBeListed)
{
    // A sheet is filled in as it opens: until then it says nothing.
    if (text.trimmed().isEmpty() || m_noted.contains(where + text))
        return;
    m_noted << where + text;
    QStringList keys;
    static const QRegularExpression kCode(QStringLiteral("\\[(\\d{3,7})\\]"));
    for (auto match = kCode.globalMatch(text); match.hasNext();)
        keys << match.next().captured(1);
    for (const Message& entry : m_page.messages)
        if (entry.words && text.contains(entry.key))
            keys << entry.key;
    // A code's words count without the code: a text the app words itself, or a catalogue
    // text shown some other way, is as much said as the marked one.
    for (auto words = m_words.cbegin(); words != m_words.cend(); ++words)
        if (!keys.contains(words.key()) && showsWords(text, words.value()))
            keys << words.key();
    for (const QString& key : std::as_const(keys))
        m_seen << Seen{key, where, text};
    if (keys.isEmpty() && mustBeListed)
        m_seen << Seen{QString(), where, text};
}

bool Watch::shows(const QString& key) const
{
    return std::any_of(m_seen.cbegin(), m_seen.cend(), [&](const Seen& seen) { return seen.key == key; });
}

void Watch::failureOn(const cloudsim::CloudSim& sim, const QList<Route>& calls)
{
    m_failing = &sim;
    m_calls = calls;
    m_recordFrom = sim.outcomes().size();
}

QString Watch::verdict(const Cell& cell, bool reached) const
{
    QStringList problems;
    if (!cell.filled())
        problems << QStringLiteral("the cell is not filled in (line %1)").arg(cell.line);
    if (const QString why = unmade(cell); !why.isEmpty())
        problems << QStringLiteral("the failure was not made: ") + why;
    // The next step of the cell's own message; a cell where nothing is said adds what the
    // application does by itself after it.
    const Message* own = m_page.message(cell.message);
    const QString nextStep = own ? own->nextStep : cell.nextStep;
    for (const Seen& seen : m_seen) {
        if (seen.key.isEmpty()) {
            problems << QStringLiteral("a %1 shows words the message list does not hold: %2").arg(seen.where, seen.text);
            continue;
        }
        const Message* entry = m_page.message(seen.key);
        if (!entry) {
            problems << QStringLiteral("%1 (%2) is not in the message list").arg(seen.key, seen.where);
            continue;
        }
        // Every message counts against the cell. One of another party, or one that names no one
        // where the cell names a party or says nothing, tells the user something else: the
        // network, the cloud not reached and the cloud each send them elsewhere. One of the
        // cell's party with another next step does too, unless it only asks them to wait while
        // it shows ("Waiting for the cloud..." while a call hangs, "Request not accepted: trying
        // again..." before a refusal that names no one).
        if (entry->party != cell.party)
            problems << QStringLiteral("the %1 shows %2 (%3), where the cell's party is %4")
                            .arg(seen.where, seen.key, entry->party, cell.party);
        else if (entry->nextStep != nextStep && !entry->nextStep.startsWith(QLatin1String("wait")))
            problems << QStringLiteral("the %1 shows %2, whose next step is \"%3\", where the cell's is \"%4\"")
                            .arg(seen.where, seen.key, entry->nextStep, nextStep);
    }
    if (cell.message == kNothing) {
        if (!reached)
            problems << QStringLiteral("the stage did not end as it does without a failure");
    } else if (!shows(cell.message)) {
        QStringList keys;
        for (const Seen& seen : m_seen)
            keys << (seen.key.isEmpty() ? QStringLiteral("(unlisted)") : seen.key);
        problems << QStringLiteral("%1 was not shown; shown: %2").arg(cell.message, keys.isEmpty() ? kNothing : keys.join(QStringLiteral(", ")));
    }
    return problems.join(QStringLiteral("; "));
}

namespace {

// The slow cloud's delays, in turn.
constexpr qint64 kSlowDelaysMs[] = {6000, 10000, 13000};

bool is(const QString& failure, std::initializer_list<const char*> names)
{
    return std::any_of(names.begin(), names.end(), [&](const char* name) { return failure == QLatin1String(name); });
}

// "GET /path answered 500", for a record that does not show what it should.
QString described(const cloudsim::Outcome& outcome)
{
    QString what = QStringLiteral("waiting");
    if (outcome.silent)
        what = QStringLiteral("never answered");
    else if (outcome.dropped)
        what = QStringLiteral("dropped");
    else if (outcome.answered())
        what = QStringLiteral("answered %1 after %2 ms").arg(outcome.status).arg(outcome.endedMs - outcome.readMs);
    return QString::fromLatin1(outcome.method + ' ' + outcome.path) + QLatin1Char(' ') + what
        + (outcome.held ? QStringLiteral(", kept back") : QString())
        + (outcome.controlled ? QStringLiteral(", by the test's control") : QString());
}

} // namespace

QString Watch::unmade(const Cell& cell) const
{
    if (!m_failing)
        return QStringLiteral("no simulator was named for the stage's calls");
    const QString& failure = cell.failure;
    // The stage's calls that the failure falls on, as the simulator recorded them since it
    // was made.
    QList<cloudsim::Outcome> calls;
    const QList<cloudsim::Outcome> record = m_failing->outcomes();
    for (qsizetype i = m_recordFrom; i < record.size(); ++i) {
        const cloudsim::Outcome& outcome = record.at(i);
        if (std::any_of(m_calls.cbegin(), m_calls.cend(), [&](const Route& route) {
                return route.method == outcome.method && route.path == outcome.path && takes(failure, route);
            }))
            calls << outcome;
    }
    const auto any = [&calls](const std::function<bool(const cloudsim::Outcome&)>& test) {
        return std::any_of(calls.cbegin(), calls.cend(), test);
    };
    const auto shown = [&calls](const QString& missing) {
        QStringList seen;
        for (const cloudsim::Outcome& outcome : calls)
            seen << described(outcome);
        return missing + QStringLiteral(" (the stage's calls: %1)").arg(seen.isEmpty() ? kNothing : seen.join(QStringLiteral("; ")));
    };

    // Failures that keep the stage's calls from reaching the cloud: none of them came.
    if (is(failure, {"no network", "refused"})) {
        if (m_failing->isListening())
            return QStringLiteral("the cloud's port was open");
        if (failure == QLatin1String("no network") && NetworkReachability::shared().isReachable())
            return QStringLiteral("the network was there");
        return calls.isEmpty() ? QString() : shown(QStringLiteral("a call of the stage reached the cloud"));
    }
    if (failure.startsWith(QLatin1String("never sent: "))) {
        if (m_calls.isEmpty())
            return QStringLiteral("no call of the stage was named to be kept back");
        return calls.isEmpty() ? QString() : shown(QStringLiteral("a call of the stage was sent"));
    }
    if (m_calls.isEmpty())
        return QStringLiteral("no call of the stage was named for the failure");
    if (failure == QLatin1String("slow cloud")) {
        // Every call the stage had answered waited its turn, and one at least was answered.
        const qint64 least = *std::min_element(std::begin(kSlowDelaysMs), std::end(kSlowDelaysMs));
        const auto late = [least](const cloudsim::Outcome& call) { return call.held && call.endedMs - call.readMs >= least; };
        if (any([&](const cloudsim::Outcome& call) { return call.answered() && !late(call); })
            || !any([&](const cloudsim::Outcome& call) { return call.answered() && late(call); }))
            return shown(QStringLiteral("no call of the stage was answered, or one was answered sooner than %1 ms").arg(least));
        return {};
    }
    // The disk's failures: the cloud did its part, the file came as ever.
    if (is(failure, {"local disk", "disk full"})) {
        if (!any([](const cloudsim::Outcome& call) { return !call.controlled && call.status == 200; }))
            return shown(QStringLiteral("no call of the stage was answered as ever"));
        return {};
    }
    if (failure == QLatin1String("dropped")) {
        if (!any([](const cloudsim::Outcome& call) { return call.controlled && call.dropped; }))
            return shown(QStringLiteral("no call of the stage was dropped"));
        return {};
    }
    if (is(failure, {"timed out", "one hung call"})) {
        if (!any([](const cloudsim::Outcome& call) { return call.controlled && call.silent; }))
            return shown(QStringLiteral("no call of the stage was held unanswered"));
        return {};
    }
    const std::optional<cloudsim::Control> control = controlFor(cell);
    if (!control)
        return QStringLiteral("the failure is none the simulator plays");
    const int status = control->status.value_or(200);
    if (!any([status](const cloudsim::Outcome& call) { return call.controlled && call.status == status; }))
        return shown(QStringLiteral("no call of the stage was answered %1").arg(status));
    return {};
}

// ---- Making the failure ----

std::optional<cloudsim::Control> controlFor(const Cell& cell)
{
    const QString& failure = cell.failure;
    const auto status = [](int code, QByteArray body) {
        cloudsim::Control control;
        control.status = code;
        control.body = std::move(body);
        return control;
    };
    const QByteArray refusal = R"({"Message":"The request is invalid."})";
    if (failure == QLatin1String("dropped")) {
        cloudsim::Control control;
        control.drop = true;
        return control;
    }
    if (failure == QLatin1String("timed out") || failure == QLatin1String("one hung call")) {
        cloudsim::Control control;
        control.silent = true;
        if (failure == QLatin1String("one hung call"))
            control.times = 1;
        return control;
    }
    if (failure == QLatin1String("5xx"))
        return status(500, cloudsim::htmlErrorPage(500));
    if (failure == QLatin1String("408"))
        return status(408, cloudsim::htmlErrorPage(408));
    if (failure == QLatin1String("429"))
        return status(429, cloudsim::htmlErrorPage(429));
    if (failure == QLatin1String("2xx unreadable"))
        return status(200, cloudsim::malformedJson());
    if (failure == QLatin1String("4xx") || failure == QLatin1String("4xx to the transmitter's bytes"))
        return status(400, refusal);
    // The route is not there, each way a web server says so: the row's own status.
    if (variantsOf(failure).contains(cell.variant))
        return status(cell.variant.toInt(), cloudsim::htmlErrorPage(cell.variant.toInt()));
    if (failure == QLatin1String("401 with token") || failure == QLatin1String("401 without token"))
        return status(401, R"({"Message":"Authorization has been denied for this request."})");
    if (failure == QLatin1String("403 with token") || failure == QLatin1String("403 without token"))
        return status(403, R"({"Message":"Access to this resource is denied."})");
    return std::nullopt;
}

void goOffline(cloudsim::CloudSim& sim)
{
    NetworkReachability::shared().setOverride(false);
    g_internet = false;
    sim.close();
}

void refuseConnections(cloudsim::CloudSim& sim)
{
    sim.close();
}

void restoreNetwork()
{
    NetworkReachability::shared().setOverride(std::nullopt);
    g_internet = true;
}

SlowCloud::SlowCloud(cloudsim::CloudSim& sim)
    : m_sim(&sim)
{
    sim.holdEveryAnswer(true);
    // The record tells the delays on the clock that serves them.
    sim.setClock([] { return Clock::monotonicMilliseconds(); });
    connect(&sim, &cloudsim::CloudSim::requestReceived, this, [this](const QByteArray& method, const QByteArray& path) {
        const qint64 delay = kSlowDelaysMs[m_next++ % std::size(kSlowDelaysMs)];
        m_waiting << Waiting{method, path, Clock::monotonicMilliseconds() + delay};
    });
}

SlowCloud::~SlowCloud()
{
    if (m_sim)
        m_sim->holdEveryAnswer(false);
}

void SlowCloud::releaseDue()
{
    if (!m_sim)
        return;
    const qint64 now = Clock::monotonicMilliseconds();
    // A route's answers go in the order they were asked for: each is let go once the oldest
    // waiting on its route is due.
    for (qsizetype i = 0; i < m_waiting.size();) {
        const Waiting waiting = m_waiting.at(i);
        if (waiting.dueMs > now) {
            ++i;
            continue;
        }
        m_waiting.removeAt(i);
        if (m_sim->heldCount(waiting.method, waiting.path) > 0) {
            m_sim->releaseOldestHeld(waiting.method, waiting.path);
            ++m_answered;
        }
    }
}

bool takes(const QString& failure, const Route& route)
{
    if (failure == QLatin1String("4xx"))
        return !route.transmitterBytes;
    if (failure == QLatin1String("4xx to the transmitter's bytes"))
        return route.transmitterBytes;
    if (failure == QLatin1String("401 with token") || failure == QLatin1String("403 with token"))
        return route.token;
    if (failure == QLatin1String("401 without token") || failure == QLatin1String("403 without token"))
        return !route.token;
    return true;
}

bool answerWith(const Cell& cell, cloudsim::CloudSim& sim, const QList<Route>& routes)
{
    const QString& failure = cell.failure;
    const std::optional<cloudsim::Control> control = controlFor(cell);
    if (!control)
        return false;
    for (const Route& route : routes) {
        if (!takes(failure, route))
            continue;
        sim.setControl(route.method, route.path, *control);
        if (failure == QLatin1String("one hung call"))
            break;
    }
    return true;
}

bool makeFailure(const Cell& cell, cloudsim::CloudSim& sim, const QList<Route>& routes,
                 std::optional<QString>* host, std::unique_ptr<SlowCloud>* slow)
{
    const QString& failure = cell.failure;
    if (answerWith(cell, sim, routes))
        return true;
    if (failure == QLatin1String("no network")) {
        goOffline(sim);
    } else if (failure == QLatin1String("refused")) {
        refuseConnections(sim);
    } else if (failure == QLatin1String("never sent: no address") && host) {
        host->reset();
    } else if (failure == QLatin1String("never sent: no sign-in")) {
        g_accessToken.reset();
    } else if (failure == QLatin1String("slow cloud")) {
        *slow = std::make_unique<SlowCloud>(sim);
    } else {
        return false;
    }
    return true;
}

// ---- The clock ----

bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit, Simulators sims,
              Watch* watch, SlowCloud* slow, std::chrono::milliseconds step)
{
    const cloudsim::CloudSim* sim = sims.cloud;
    const auto quiet = [sim] {
        const int kept = sim && sim->isListening() ? sim->requestsKeptWaiting() : 0;
        return HttpSession::shared().inFlight() <= kept && !ProgrammerTool::isBusy() && !LogUpload::shared().isRunning();
    };
    for (auto passed = std::chrono::milliseconds(0); passed <= limit; passed += step) {
        // The simulators answer on this thread's event loop and the programmer is a process of its
        // own: a moment of real time for them, ended as soon as they have nothing left to do.
        QCoreApplication::processEvents();
        (void)QTest::qWaitFor([&] { return quiet() || done(); }, 50);
        // A simulator's answer on its way, a transmitter's way into DFU mode included, gets all
        // the real time it takes: moving the clock meanwhile would run the app's waits out first.
        (void)ClockHold::settle(done);
        QCoreApplication::processEvents();
        if (watch)
            watch->sample();
        if (done())
            return true;
        if (slow)
            slow->releaseDue();
        Clock::advance(step);
    }
    if (watch)
        watch->sample();
    return done();
}

} // namespace FailureTable
