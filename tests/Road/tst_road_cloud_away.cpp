#include "RoadFailureSteps.h"

#include <QDirIterator>
#include <QSet>
#include <QtTest>

#include <algorithm>

// The cloud taken away from the real executable while the network stays up: after the write,
// and while the user is signed in with the transmitter plugged in again. The transmitter is
// never blamed for what the cloud fails to do, and it is read once the cloud is back.
using namespace failing;

namespace {

// The catalogue's texts that put the blame on the transmitter (5000028, 5000064, 7000019).
const QStringList kBlameTransmitter{QStringLiteral("Your transmitter is not ready"),
                                    QStringLiteral("Place your transmitter in the cradle"),
                                    QStringLiteral("Your transmitter stopped responding")};
const QString kCloudAway = QStringLiteral("We could not reach the Tessaline cloud service.");
const QString kOfferNotLoaded = QStringLiteral(
    "The upgrade information for your transmitter could not be read, so it is not known yet whether an upgrade is "
    "available.\n\nThe Tessaline cloud service answered with an error and could not complete the request. Please try "
    "again later. (M-7000029)\n\nSelect Check for Upgrades to try again.");

// Every text the window showed at any look: its pages, its sidebar and its sheets.
class TextsSeen
{
public:
    explicit TextsSeen(AppUnderTest& app)
        : m_app(app)
    {
    }
    void look()
    {
        for (const QString& text : m_app.visibleTexts())
            m_seen.insert(text);
    }
    bool saw(const QString& text) const { return m_seen.contains(text); }
    bool sawPart(const QString& part) const
    {
        return std::any_of(m_seen.cbegin(), m_seen.cend(), [&](const QString& text) { return text.contains(part); });
    }
    // Those that blame the transmitter.
    QStringList blaming() const
    {
        QStringList found;
        for (const QString& text : m_seen)
            for (const QString& blame : kBlameTransmitter)
                if (text.contains(blame))
                    found << text;
        return found;
    }

private:
    AppUnderTest& m_app;
    QSet<QString> m_seen;
};

QString logs(AppUnderTest& app)
{
    QString text;
    QDirIterator files(app.environment().appFolder(), {QStringLiteral("Pel_DebugLog_*.txt")}, QDir::Files);
    while (files.hasNext())
        text += QString::fromUtf8(TestEnvironment::readAll(files.next()));
    return text;
}

} // namespace

class TestRoadCloudAway : public QObject
{
    Q_OBJECT

private slots:
    // The cloud refused from the write's start until well after its end (past the 90 s in which
    // the Upgrade page under the run's page would have given up its own wait): the run's page
    // says that it waits for the connection, no text blames the transmitter at any moment, and
    // with the cloud back the run ends in "Upgrade Complete", nothing laid over it.
    void cloudAwayAcrossTheWrite()
    {
        AppUnderTest app;
        ROAD_STEP(runHeldAtTheWrite(app));
        app.stopCloud();
        TestEnvironment::writeAll(app.programmerState() + "/go", "");
        TextsSeen seen(app);
        QVERIFY2(runUntil(app, [&] {
            seen.look();
            return programmerCalls(app).contains("end -c port=USB1 -w");
        }, 60000),
                 qPrintable(programmerCalls(app)));
        const QString waiting =
            QStringLiteral("95% of upgrade completed. Waiting for the connection to read the transmitter...");
        QVERIFY2(runUntil(app, [&] {
            seen.look();
            return app.showsText(waiting);
        }, 60000),
                 qPrintable(shortTexts(app)));
        ROAD_STEP(snap(app, "road-cloud-away-after-write"));
        // The cloud stays away for 110 s of the app's time after the write, every step looked at.
        (void)app.advanceUntil([&] {
            seen.look();
            return false;
        }, 110000, 500, 10);
        QVERIFY2(seen.blaming().isEmpty(), qPrintable(seen.blaming().join('\n')));
        QVERIFY(app.showsText(waiting));
        // The run alone speaks: no sheet over its page, and no failure.
        QVERIFY(!seen.saw("Notification"));
        QVERIFY(!seen.saw("Firmware Upgrade Failed"));

        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY2(runUntil(app, [&] {
            seen.look();
            return app.showsText("Upgrade Complete");
        }, 120000),
                 qPrintable(shortTexts(app)));
        // The outcome stays alone on the window.
        (void)app.advanceUntil([&] {
            seen.look();
            return false;
        }, 100000, 1000, 5);
        QVERIFY(app.showsText("Upgrade Complete"));
        QVERIFY(app.showsText("Your transmitter has been upgraded."));
        QVERIFY2(!seen.saw("Notification"), qPrintable(shortTexts(app)));
        QVERIFY2(seen.blaming().isEmpty(), qPrintable(seen.blaming().join('\n')));
        QVERIFY(!seen.saw("Firmware Upgrade Failed"));
        QVERIFY(!logs(app).contains("The transmitter is not active."));
        ROAD_STEP(snap(app, "road-cloud-away-after-write-complete"));
    }

    // The cloud fails the upgrade offer at the sign-in: the sign-in goes on, and Check for
    // Upgrades asks the cloud again and says that it failed, never "No Upgrades Available"; once
    // the cloud answers, the same button shows the offer.
    void offerFailedAtTheSignIn()
    {
        AppUnderTest app;
        const QStringList offerFails{QStringLiteral("--control"), QStringLiteral("GET /api/OTW/GetOTWFirmwareInfoV2 500")};
        QVERIFY2(app.start(false, QStringList{QStringLiteral("--upgrade-case"), QStringLiteral("quiz-passed")} + offerFails),
                 qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        const auto offerReads = [&app] { return app.cloudRequests().count("GET /api/OTW/GetOTWFirmwareInfoV2"); };
        const qsizetype atSignIn = offerReads();
        QVERIFY(atSignIn > 0);

        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY2(app.advanceUntil([&] { return app.showsText(kOfferNotLoaded); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY(offerReads() > atSignIn);
        QVERIFY(!app.showsText("No Upgrades Available"));
        ROAD_STEP(snap(app, "road-offer-not-read"));
        QVERIFY(app.click(QStringLiteral("firstButton")));

        app.stopCloud();
        QVERIFY2(app.startCloudWithout(offerFails), qPrintable(app.error()));
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 60000), qPrintable(shortTexts(app)));
        QVERIFY2(app.advanceUntil([&] { return app.showsText("Start Transmitter Upgrade"); }, 120000),
                 qPrintable(shortTexts(app)));
        QVERIFY(app.showsText("Upgrade to 2.4.1"));
        QVERIFY(!app.showsText(kOfferNotLoaded));
        ROAD_STEP(snap(app, "road-offer-read-again"));
    }

    // Signed in, the cloud refused, the transmitter unplugged and plugged in again: for 150 s
    // no text blames the transmitter (each sheet read and closed as the user would); the user
    // is told once that the cloud cannot be reached, the sidebar says that the reading waits
    // for it, and once the cloud is back the transmitter is read by itself.
    void cloudAwayWhileSignedIn()
    {
        AppUnderTest app;
        QVERIFY2(app.start(false, {QStringLiteral("--upgrade-case"), QStringLiteral("quiz-passed")}),
                 qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        app.stopCloud();
        QVERIFY(app.txControl("unplug"));
        QVERIFY2(runUntil(app, [&] { return !transmitterShown(app); }, 30000), qPrintable(shortTexts(app)));
        QVERIFY(app.txControl("plug"));
        TextsSeen seen(app);
        int cloudSheets = 0;
        bool pictured = false;
        (void)app.advanceUntil([&] {
            seen.look();
            if (!pictured && app.showsText("Waiting for the cloud...")) {
                pictured = true;
                snap(app, "road-cloud-away-signed-in-waiting");
            }
            const QJsonObject sheet = app.state(QStringLiteral("labelAlertText"));
            if (sheet.value("visible").toBool()) {
                if (sheet.value("text").toString().startsWith(kCloudAway) && ++cloudSheets == 1)
                    snap(app, "road-cloud-away-signed-in-told");
                (void)app.click(QStringLiteral("firstButton"));
            }
            return false;
        }, 150000, 500, 10);
        QVERIFY(pictured);
        QVERIFY2(seen.blaming().isEmpty(), qPrintable(seen.blaming().join('\n')));
        QCOMPARE(cloudSheets, 1);
        QVERIFY(app.showsText("Waiting for the cloud..."));
        QVERIFY(!transmitterShown(app));

        // An action refused meanwhile for a transmitter that is not read names the cloud too.
        QJsonObject refusal;
        QVERIFY2(app.advanceUntil([&] {
            (void)app.request({{"op", "selectRow"}, {"name", "sourceList"}, {"text", "Review Changes"}});
            refusal = app.state(QStringLiteral("labelAlertText"));
            return refusal.value("visible").toBool();
        }, 10000, 100, 20),
                 qPrintable(shortTexts(app)));
        QVERIFY2(refusal.value("text").toString().startsWith(kCloudAway), qPrintable(refusal.value("text").toString()));
        ROAD_STEP(snap(app, "road-cloud-away-signed-in-refused"));
        (void)app.click(QStringLiteral("firstButton"));

        QVERIFY2(app.startCloud(), qPrintable(app.error()));
        QVERIFY2(runUntil(app, [&] {
            seen.look();
            return transmitterShown(app);
        }, 90000),
                 qPrintable(shortTexts(app)));
        QVERIFY2(seen.blaming().isEmpty(), qPrintable(seen.blaming().join('\n')));
        QVERIFY(!logs(app).contains("The transmitter is not active."));
    }

    // Signed in and read, then the sign-in expires: the cloud refuses every call that carries
    // its token. The transmitter unplugged and plugged in again: for 150 s, and after Check for
    // Upgrades, no text blames the transmitter, the cloud's reach or the internet connection,
    // and the user is told that the sign-in has expired and what to do.
    void signInExpiredWhileSignedIn()
    {
        const QString expired = QStringLiteral("Your sign-in to the Tessaline cloud service has expired. Please log out "
                                               "and sign in again.");
        AppUnderTest app;
        QVERIFY2(app.start(false, {QStringLiteral("--upgrade-case"), QStringLiteral("quiz-passed")}),
                 qPrintable(app.error()));
        ROAD_STEP(road::acceptLicence(app));
        ROAD_STEP(road::signIn(app));
        QVERIFY2(runUntil(app, [&] { return transmitterShown(app); }, 60000), qPrintable(shortTexts(app)));
        app.stopCloud();
        QVERIFY2(app.startCloudWith({QStringLiteral("--refuse-tokens")}), qPrintable(app.error()));
        QVERIFY(app.txControl("unplug"));
        QVERIFY2(runUntil(app, [&] { return !transmitterShown(app); }, 30000), qPrintable(shortTexts(app)));
        QVERIFY(app.txControl("plug"));
        TextsSeen seen(app);
        int expiredSheets = 0;
        const auto lookAndClose = [&] {
            seen.look();
            const QJsonObject sheet = app.state(QStringLiteral("labelAlertText"));
            if (sheet.value("visible").toBool()) {
                if (sheet.value("text").toString().contains(expired) && ++expiredSheets == 1)
                    snap(app, "road-sign-in-expired-told");
                (void)app.click(QStringLiteral("firstButton"));
            }
            return false;
        };
        (void)app.advanceUntil(lookAndClose, 150000, 500, 10);
        QVERIFY2(app.advanceUntil([&] { return app.clickText("Check for Upgrades"); }, 30000), qPrintable(shortTexts(app)));
        QJsonObject refusal;
        QVERIFY2(app.advanceUntil([&] {
            refusal = app.state(QStringLiteral("labelAlertText"));
            return refusal.value("visible").toBool();
        }, 30000, 100, 20),
                 qPrintable(shortTexts(app)));
        // What the check could not read, then why: the sign-in has expired.
        const QString told = refusal.value("text").toString();
        QVERIFY2(told.contains(u"\n\n"_qs + expired), qPrintable(told));
        ROAD_STEP(snap(app, "road-sign-in-expired-check"));
        seen.look();
        QVERIFY2(seen.blaming().isEmpty(), qPrintable(seen.blaming().join('\n')));
        QVERIFY2(!seen.sawPart(kCloudAway), qPrintable(shortTexts(app)));
        QVERIFY2(!seen.sawPart(QStringLiteral("internet connection")), qPrintable(shortTexts(app)));
        QVERIFY2(!seen.sawPart(QStringLiteral("Waiting for the transmitter")), qPrintable(shortTexts(app)));
    }
};

QTEST_MAIN(TestRoadCloudAway)
#include "tst_road_cloud_away.moc"
