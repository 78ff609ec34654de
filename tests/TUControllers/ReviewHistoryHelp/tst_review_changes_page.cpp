/*
 * Tests the review changes page and the release-notes chain behind it. The chain first sends the
 * notes request, carrying the user's current firmware, the offer's target and the language. Only
 * when notes arrive does it fetch the component comparison. Both results are merged into the
 * global ReviewChanges list, which the page draws as labels. init gives each test a fresh
 * simulator and resets the user, offer, ReviewChanges and menu row; serve installs both routes,
 * and setControl then makes one of them fail, wait or answer oddly. Checks read the drawn text
 * through page.lines() and the labels under documentView.
 */
#include "../CloudClient/CloudClientFixture.h"

#include "TUControllers/ReviewHistoryHelp/TessalineReviewChangesViewController.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "platform/Clock.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QtTest>

using namespace CloudClientFixture;

// The review changes page and the release-notes chain behind it: what reaches ReviewChanges,
// when nothing is asked, and that any amount of text can be read to its end.

namespace {

// Paths of the chain's two reads: the notes first, then the comparison.
const QByteArray kNotes = "/api/OTW/getfirmwarereviewchangesdetails";
const QByteArray kComparison = "/api/OTW/GetFirmwareComponentComparison";

// Builds sections notes, each with details lines. Headers read "Note s" and detail lines
// "<detailText> s.d", so notesJson(2, 2) gives Note 0 with Change 0.0 and Change 0.1, then Note 1
// with Change 1.0 and Change 1.1.
QByteArray notesJson(int sections, int details, const QString& detailText = QStringLiteral("Change"))
{
    QJsonArray list;
    for (int s = 0; s < sections; ++s) {
        QJsonArray lines;
        for (int d = 0; d < details; ++d)
            lines.append(QJsonObject{{"Id", d}, {"FirmwareReviewChangeHeaderId", s}, {"OrderNumber", d},
                                     {"DetailText", QStringLiteral("%1 %2.%3").arg(detailText).arg(s).arg(d)},
                                     {"Language", "en-US"}, {"CreatedDate", "2024-01-01"}});
        list.append(QJsonObject{{"Id", s}, {"CurrentFirmwreId", 12}, {"TargetFirmwareId", 13},
                                {"HeaderText", QStringLiteral("Note %1").arg(s)}, {"Language", "en-US"},
                                {"OrderNumber", s}, {"FirmwareReviewChangeDetails", lines},
                                {"CreatedDate", "2024-01-01"}});
    }
    return QJsonDocument(list).toJson(QJsonDocument::Compact);
}

// Builds a comparison answer with groups components. Each header is "Component g" with one message
// that contains tags, all inside a StatusCode 0 envelope.
QByteArray comparisonJson(int groups)
{
    QJsonArray list;
    for (int g = 0; g < groups; ++g)
        list.append(QJsonObject{{"Header", QStringLiteral("Component %1").arg(g)},
                                {"Messages", QJsonArray{QStringLiteral("<b>Updated</b> part %1").arg(g)}}});
    return QJsonDocument(QJsonObject{{"StatusCode", 0}, {"StatusCodeDesc", "OK"}, {"ComponentResultMessages", list}})
        .toJson(QJsonDocument::Compact);
}

// The lines that say the notes could not be loaded.
QStringList notLoadedLines(const QStringList& lines)
{
    // The pattern is anchored at the start and the notice is escaped, so any regex characters in
    // it match literally and a line counts only when it begins with the notice.
    return lines.filter(QRegularExpression(u"^"_qs + QRegularExpression::escape(ReleaseNotesDocument::kNotLoadedText)));
}

// Header texts of the global ReviewChanges in order, covering both note sections and comparison
// groups.
QStringList headers()
{
    QStringList out;
    for (const StructFirmwareReviewChange& section : ReviewChanges)
        out << section.headerText;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(cloudsim::Control)

class TestReviewChangesPage : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    // Created anew in init and destroyed in cleanup, so routes and controls never carry over
    // between tests.
    std::unique_ptr<CloudSimFixture> m_sim;
    cloudsim::CloudSim& sim() { return m_sim->sim(); }

    // Installs 200 answers on both GET routes. Tests then change one of them with setControl.
    void serve(const QByteArray& notes, const QByteArray& comparison)
    {
        sim().addRoute("GET", kNotes, cloudsim::Response{200, "application/json", {}, notes});
        sim().addRoute("GET", kComparison, cloudsim::Response{200, "application/json", {}, comparison});
    }

private slots:
    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(sim());
        UserFirmwareInfo = simUser();
        // A firmware ID with a space and an ampersand checks that the query value reaches the
        // cloud intact.
        UserFirmwareInfo->firmwareID = QStringLiteral("2.3.9 beta&1");
        OtwFirmwareInfo = simOffer();
        OtwFirmwareInfo->result.first().nextFWVersionID = 13;
        // Cleared because pages both read and write ReviewChanges, and earlier tests leave it
        // filled.
        ReviewChanges.clear();
        selectedRowFromLeftMenu = 1;
    }
    void cleanup() { m_sim.reset(); }

    void twoNotesThreeGroups()
    {
        serve(notesJson(2, 2), comparisonJson(3));
        TessalineReviewChangesViewController page;
        page.loadReviewChanges();
        QVERIFY(settle());
        // The two note sections come first, then the three comparison groups, all in
        // ReviewChanges.
        QCOMPARE(headers(), (QStringList{"Note 0", "Note 1", "Component 0", "Component 1", "Component 2"}));
        const cloudsim::Request notes = sim().lastRequest(kNotes);
        QCOMPARE(notes.queryValue(u"currentfirmwareId"_qs), u"2.3.9 beta&1"_qs);
        QCOMPARE(notes.queryValue(u"targetfirmwareid"_qs), u"13"_qs);
        // The query values arrive as sent: the firmware text keeps its space and ampersand, the
        // target is the offer's 13, and the language code is lower case.
        QCOMPARE(notes.queryValue(u"languagecode"_qs), u"en-us"_qs);
        QCOMPARE(sim().lastRequest(kComparison).queryValue(u"targetfirmwareId"_qs), u"13"_qs);
        // The notes read carries the session's bearer token.
        QCOMPARE(notes.header("Authorization"), "Bearer " + kToken.toUtf8());
        const QStringList lines = page.lines();
        // The first three lines are the title, the subtitle and the upgrade target. Section lines
        // follow from index 3.
        QCOMPARE(lines.mid(0, 3), (QStringList{"Review Changes", "Review the list of changes to your system below.",
                                               "Upgrade to 2.4.1"}));
        QCOMPARE(lines.at(3), u"Note 0"_qs);
        QCOMPARE(lines.at(4), TessalineReviewChangesViewController::kBullet + u"Change 0.0"_qs);
        // Comparison messages are bulleted like note details, and their tags show as literal text.
        QVERIFY(lines.contains(TessalineReviewChangesViewController::kBullet + u"<b>Updated</b> part 2"_qs));
        // Outside text is shown as it stands, never as markup; the detail lines are red, the
        // closing sentences black.
        const QColor red = *ShellPalette::named(u"red"_qs);
        // Every label must use plain text. Colors are checked only for bullet lines and the two
        // closing sentences.
        for (const QLabel* label : page.documentView->findChildren<QLabel*>()) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            const QColor drawn = label->palette().color(QPalette::WindowText);
            if (label->text().startsWith(TessalineReviewChangesViewController::kBullet))
                QCOMPARE(drawn, red);
            else if (label->text().startsWith(u"Please refer"_qs) || label->text().startsWith(u"For more"_qs))
                QCOMPARE(drawn, QColor(Qt::black));
        }

        // Opening the page again gives the same list, not the comparison twice.
        TessalineReviewChangesViewController again;
        // A second page loads while ReviewChanges already holds five sections, and the count stays
        // at five, so the chain replaces the list instead of adding to it.
        again.loadReviewChanges();
        QVERIFY(settle());
        QCOMPARE(ReviewChanges.size(), 5);
        QCOMPARE(again.lines(), lines);
    }

    void overlappingChainsPublishOnce()
    {
        serve(notesJson(2, 1), comparisonJson(3));
        // Only the first notes request waits 400 ms, so the second page's chain starts later yet
        // finishes first.
        sim().setControl("GET", kNotes, cloudsim::Control{.delayMs = 400, .times = 1});
        TessalineReviewChangesViewController first;
        first.loadReviewChanges();
        // Waits until the first request has reached the simulator before starting the second
        // chain.
        QVERIFY(QTest::qWaitFor([&] { return sim().requestCount(kNotes) == 1; }));
        TessalineReviewChangesViewController second;
        second.loadReviewChanges();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kNotes), 2);
        QCOMPARE(sim().requestCount(kComparison), 1);  // the overtaken chain stops
        QCOMPARE(ReviewChanges.size(), 5);
        QVERIFY(second.lines().contains(u"Component 2"_qs));
        // Only the newer chain fetched the comparison and published it: the second page draws the
        // groups and the first never does.
        QVERIFY(!first.lines().contains(u"Component 2"_qs));
    }

    void emptyNotes()
    {
        serve("[]", comparisonJson(3));
        // A placeholder section shows that an empty answer still replaces what was there.
        ReviewChanges = {StructFirmwareReviewChange{}};
        TessalineReviewChangesViewController page;
        page.loadReviewChanges();
        QVERIFY(settle());
        // An empty notes list ends the chain, so the comparison is never read.
        QCOMPARE(sim().requestCount(kComparison), 0);
        QVERIFY(ReviewChanges.isEmpty());
        // The list loaded: it names no change, which the page says, rather than a failure.
        const QStringList lines = page.lines();
        QCOMPARE(lines.mid(0, 4), (QStringList{"Review Changes", "Review the list of changes to your system below.",
                                               "Upgrade to 2.4.1", ReleaseNotesDocument::kNoChangesText}));
        QVERIFY(notLoadedLines(lines).isEmpty());
    }

    // Release notes that did not arrive leave the list as it was, with one notice that names
    // the party that failed them as every page does, and what to do.
    void notesFailureKeepsTheList_data()
    {
        QTest::addColumn<cloudsim::Control>("control");
        QTest::addColumn<bool>("neverSent");  // no address of the cloud is configured
        QTest::addColumn<QString>("code");
        const auto status = [](int code, QByteArray body = {}) { return cloudsim::Control{.status = code, .body = body}; };
        QTest::newRow("500") << status(500) << false << "7000029";
        // A missing route is reported with the same code as a 500.
        QTest::newRow("no such route") << status(404) << false << "7000029";
        // A 200 whose body is an object instead of the expected array counts as an unreadable
        // answer.
        QTest::newRow("object") << cloudsim::Control{.body = QByteArray("{\"Id\":1}")} << false << "7000029";
        QTest::newRow("dropped") << cloudsim::Control{.drop = true} << false << "5000012";
        QTest::newRow("request refused") << status(400, R"({"Message":"The request is invalid."})") << false << "7000043";
        QTest::newRow("token refused (401)")
            << status(401, R"({"Message":"Authorization has been denied for this request."})") << false << "7000027";
        QTest::newRow("account refused (403)") << status(403, R"({"Message":"Access to this resource is denied."})")
                                               << false << "7000028";
        // The control is left empty because this row's request never reaches the simulator: the
        // test clears hostApiUrl.
        QTest::newRow("never sent") << cloudsim::Control{} << true << "7000042";
    }
    void notesFailureKeepsTheList()
    {
        QFETCH(cloudsim::Control, control);
        QFETCH(bool, neverSent);
        QFETCH(QString, code);
        serve(notesJson(1, 1), comparisonJson(1));
        sim().setControl("GET", kNotes, control);
        // With no cloud address, the request is never sent and the simulator counts none.
        if (neverSent)
            hostApiUrl.reset();
        StructFirmwareReviewChange earlier;
        earlier.headerText = QStringLiteral("Earlier");
        ReviewChanges = {earlier};
        TessalineReviewChangesViewController page;
        page.loadReviewChanges();
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kNotes) > 0, !neverSent);
        // A failed notes read ends the chain before the comparison.
        QCOMPARE(sim().requestCount(kComparison), 0);
        // The earlier list survives the failure.
        QCOMPARE(headers(), QStringList{"Earlier"});
        // The last line is the not-loaded notice, a space, and then the catalogue's user-friendly
        // text for the row's code. The next check makes sure it appears only once.
        QCOMPARE(page.lines().last(), TessalineReviewChangesViewController::kNotLoadedText + u' '
                                          + TessalineAlerts::catalogueMessage(code)->messagerDescriptionUserFriendly);
        QCOMPARE(notLoadedLines(page.lines()).size(), 1);
    }

    // Release notes that arrived replace what an earlier chain left and are shown, whatever
    // becomes of the comparison.
    void comparisonFailureKeepsTheNotes_data()
    {
        QTest::addColumn<cloudsim::Control>("control");
        QTest::newRow("without StatusCode")
            << cloudsim::Control{.body = QByteArray(R"({"StatusCodeDesc":"","ComponentResultMessages":[]})")};
        QTest::newRow("503") << cloudsim::Control{.status = 503};
        QTest::newRow("dropped") << cloudsim::Control{.drop = true};
    }
    void comparisonFailureKeepsTheNotes()
    {
        QFETCH(cloudsim::Control, control);
        serve(notesJson(2, 1), comparisonJson(1));
        sim().setControl("GET", kComparison, control);
        StructFirmwareReviewChange earlier;
        earlier.headerText = QStringLiteral("Earlier");
        ReviewChanges = {earlier};
        TessalineReviewChangesViewController page;
        page.loadReviewChanges();
        QVERIFY(settle());
        // At least one comparison read was made, so the failure came from its answer.
        QVERIFY(sim().requestCount(kComparison) >= 1);
        // The notes replaced the earlier section even though the comparison failed, and no group
        // was added.
        QCOMPARE(headers(), (QStringList{"Note 0", "Note 1"}));
        const QStringList lines = page.lines();
        QCOMPARE(lines.mid(3, 5), (QStringList{"Note 0", TessalineReviewChangesViewController::kBullet + u"Change 0.0"_qs,
                                               "Note 1", TessalineReviewChangesViewController::kBullet + u"Change 1.0"_qs,
                                               ReleaseNotesDocument::kComparisonNotLoadedText}));
        QCOMPARE(lines.count(ReleaseNotesDocument::kComparisonNotLoadedText), 1);
        QVERIFY(notLoadedLines(lines).isEmpty());
        QVERIFY(!lines.contains(u"Earlier"_qs));
    }

    void noOfferNoRequest_data()
    {
        QTest::addColumn<int>("offer");  // 0 none, 1 empty result, 2 says no upgrade
        QTest::newRow("no offer record") << 0;
        QTest::newRow("empty result") << 1;
        QTest::newRow("no upgrade available") << 2;
    }
    void noOfferNoRequest()
    {
        QFETCH(int, offer);
        serve(notesJson(1, 1), comparisonJson(1));
        StructTuaMessage text;
        // Puts a message with code 6000005 at the front of TuaMessage, where the page finds the
        // text to show when there is no upgrade.
        text.messageCode = u"6000005"_qs;
        text.messagerDescriptionUserFriendly = u"No upgrade. Your system, code CCCC is current"_qs;
        TuaMessage.prepend(text);
        // Removes the offer in one of three ways: no record at all, an empty result, or a flag
        // that says no upgrade.
        if (offer == 0)
            OtwFirmwareInfo.reset();
        else if (offer == 1)
            OtwFirmwareInfo->result.clear();
        else
            OtwFirmwareInfo->isUpgradeAvailable = false;
        TessalineReviewChangesViewController page;
        // The page loads on the tab-switch notification, and without an offer it sends no notes
        // request.
        NotificationCenter::defaultCenter().post(QStringLiteral("TabSwitchedLoadReviewChanges"));
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kNotes), 0);
        // Shows how the catalogue text is reshaped: each period or comma that ends a phrase
        // becomes a period, a space and a line break, and CCCC becomes the message's own code. So
        // "Your system, code CCCC" turns into "Your system. \ncode 6000005".
        QCOMPARE(page.lines(), QStringList{u"No upgrade. \nYour system. \ncode 6000005 is current"_qs});
    }

    // The drawn sections slide in from the right on the app clock and stand in place once
    // the clock has passed the slide.
    void sectionsSlideInOnTheAppClock()
    {
        serve(notesJson(1, 1), comparisonJson(1));
        Clock::useManualTime();
        // The guard restores the real clock even when a failed check returns early.
        const auto realTime = qScopeGuard([] { Clock::useRealTime(); });
        TessalineReviewChangesViewController page;
        page.resize(900, 650);
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        // Records where the upgrade view rests before any content arrives; the slide must end at
        // this point.
        const QPoint place = page.upgradeView->pos();
        page.loadReviewChanges();
        QVERIFY(settle());
        QVERIFY(page.lines().contains(u"Component 0"_qs));
        QVERIFY(page.upgradeView->isVisible());
        // Right after the load the view stands to the right of its place: the slide has started,
        // but the manual clock has not moved.
        QVERIFY(page.upgradeView->x() > place.x());
        // Advances the manual clock in 50 ms steps from 0 through kDurationMs, processing events
        // after each step so the animation applies it. In total the clock moves at least as far as
        // the slide lasts.
        for (int ms = 0; ms <= PushTransition::kDurationMs; ms += 50) {
            Clock::advance(std::chrono::milliseconds(50));
            QCoreApplication::processEvents();
        }
        QCOMPARE(page.upgradeView->pos(), place);
        // Once the slide is over, the view no longer has a transition running.
        QVERIFY(!PushTransition::isRunning(page.upgradeView));
    }

    void longNotesReadableToTheEnd()
    {
        const QString longLine = QStringLiteral("A long line that wraps across the page. ").repeated(12);
        // 12 sections of 25 wrapping lines plus 2 comparison groups make 14 sections.
        serve(notesJson(12, 25, longLine), comparisonJson(2));
        TessalineReviewChangesViewController page;
        page.resize(900, 650);
        page.show();
        page.loadReviewChanges();
        QVERIFY(settle());
        QCOMPARE(ReviewChanges.size(), 14);
        QScrollBar* bar = page.reviewChangesScrollView->verticalScrollBar();
        QTRY_VERIFY(bar->maximum() > 0);
        bar->setValue(bar->maximum());
        const QList<QLabel*> labels = page.documentView->findChildren<QLabel*>();
        const QLabel* last = labels.last();
        // The last label holds the page's last line, so the viewport check that follows concerns
        // the document's real end.
        QCOMPARE(last->text(), page.lines().last());
        const QRect inViewport(last->mapTo(page.reviewChangesScrollView->viewport(), QPoint(0, 0)), last->size());
        QVERIFY(page.reviewChangesScrollView->viewport()->rect().contains(inViewport));
        // A wrapped line is as tall as its text, so it never overlaps the next.
        for (int i = 0; i + 1 < labels.size(); ++i)
            QVERIFY(labels[i]->geometry().bottom() < labels[i + 1]->geometry().top());
    }

    // The lines drawn into a shown document show with it, at once. Shown one by one later,
    // each would lay out every line before it again: long notes would hold the GUI thread for
    // a time that grows with the square of their lines.
    void drawnLinesShowAtOnce()
    {
        // The document on its own, without the page, shown before any lines are added.
        ReleaseNotesDocument document;
        document.resize(900, 650);
        document.show();
        QVERIFY(QTest::qWaitForWindowExposed(&document));
        StructFirmwareReviewChange section;
        section.headerText = QStringLiteral("Sensor");
        for (int d = 0; d < 40; ++d) {
            FirmwareReviewChangeDetail detail;
            detail.detailText = QStringLiteral("Change %1").arg(d);
            section.firmwareReviewChangeDetails.append(detail);
        }
        // Two sections of 40 details each. Every section draws 41 labels, its header and 40
        // details, and 2 more are expected, 84 in all.
        document.addSections({section, section});
        const QList<QLabel*> labels = document.documentView()->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2 * 41 + 2);
        // Every label must already be visible right after addSections, with no event processing in
        // between.
        for (const QLabel* label : labels)
            QVERIFY2(label->isVisible(), qPrintable(label->text()));
    }
};

// Supplies main(), which creates the application object and runs each private slot in declaration
// order, with init and cleanup around every test.
QTEST_MAIN(TestReviewChangesPage)
#include "tst_review_changes_page.moc"
