/*
 * Tests the shared NetworkReachability instance by forcing a reported level with
 * setReportedLevelForTesting, setting destination URLs and an override, then checking isReachable
 * and the reachabilityChanged signal. Every test works on the one shared instance, so cleanup
 * clears the forced level, the destinations and the override after each one. The table rows show
 * the rule: remote destinations are reachable only at Online or Unknown, while a set made only of
 * loopback hosts is reachable at any level, Disconnected included.
 */
#include "TestEnvironment.h"

#include "platform/NetworkReachability.h"

#include <QNetworkInformation>
#include <QSignalSpy>
#include <QtTest>

using Level = NetworkReachability::Level;
// Declaring the metatype lets Level serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Level)

class TestNetworkReachability : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

    // Converts each string to a QUrl, keeping order; a malformed string becomes an invalid QUrl
    // and is passed on unchanged.
    static QList<QUrl> urls(const QStringList& texts)
    {
        QList<QUrl> list;
        for (const QString& text : texts)
            list << QUrl(text);
        return list;
    }

private slots:
    // Runs after every test function; without it a forced level, destinations or override would
    // carry over into the next test through the shared instance.
    void cleanup()
    {
        NetworkReachability& reachability = NetworkReachability::shared();
        reachability.setReportedLevelForTesting(std::nullopt);
        reachability.setDestinations({});
        reachability.setOverride(std::nullopt);
    }

    // Without a backend, or with one that cannot tell, nothing may be held back.
    void unknownCountsAsReachable()
    {
        NetworkReachability& reachability = NetworkReachability::shared();
        const QNetworkInformation* info = QNetworkInformation::instance();
        // The name is empty exactly when no QNetworkInformation backend loaded, and the check ties
        // the two in both directions.
        QCOMPARE(reachability.backendName().isEmpty(), info == nullptr);
        if (!info)
            QCOMPARE(reachability.reportedLevel(), Level::Unknown);
        // Forcing Unknown covers a backend that loaded but cannot tell the level.
        reachability.setReportedLevelForTesting(Level::Unknown);
        QVERIFY(reachability.isReachable());
    }

    // Only a path to the internet reaches the cloud; a cloud on this machine needs none.
    void levelsAndDestinations_data()
    {
        QTest::addColumn<Level>("level");
        QTest::addColumn<QStringList>("destinations");
        QTest::addColumn<bool>("reachable");
        const QStringList remote{"https://api.tessaline.example", "https://auth.tessaline.example"};
        const QStringList loopback{"http://127.0.0.1:8443", "http://localhost:9000/CGMUploaderApi", "http://[::1]:8443"};
        QTest::newRow("online") << Level::Online << remote << true;
        QTest::newRow("unknown") << Level::Unknown << remote << true;
        QTest::newRow("LAN without a route") << Level::Local << remote << false;
        QTest::newRow("site without internet") << Level::Site << remote << false;
        QTest::newRow("disconnected") << Level::Disconnected << remote << false;
        // An empty destination list does not count as all-loopback, so at Local it is not
        // reachable.
        QTest::newRow("no destinations yet, LAN only") << Level::Local << QStringList() << false;
        QTest::newRow("simulators, loopback only") << Level::Local << loopback << true;
        QTest::newRow("simulators, disconnected") << Level::Disconnected << loopback << true;
        // A single host off the machine makes the whole set need the internet.
        QTest::newRow("one host off the machine") << Level::Local << (loopback + QStringList{remote.first()}) << false;
        // The host must really be loopback; a domain name that merely begins with a loopback
        // address still needs the internet.
        QTest::newRow("a name that only looks local") << Level::Local << QStringList{"http://127.0.0.1.example"} << false;
    }

    void levelsAndDestinations()
    {
        QFETCH(Level, level);
        QFETCH(QStringList, destinations);
        NetworkReachability& reachability = NetworkReachability::shared();
        reachability.setReportedLevelForTesting(level);
        reachability.setDestinations(urls(destinations));
        QTEST(reachability.isReachable(), "reachable");
    }

    void changesAreAnnouncedOnce()
    {
        NetworkReachability& reachability = NetworkReachability::shared();
        reachability.setReportedLevelForTesting(Level::Online);
        reachability.setDestinations(urls({"https://api.tessaline.example"}));
        // The spy starts after the setup, so the setup's own changes are not counted.
        QSignalSpy spy(&reachability, &NetworkReachability::reachabilityChanged);

        // Traced: Local drops reachability (false); Site changes nothing; loopback destinations
        // restore it (true); the first override drops it (false); the repeat is silent; clearing
        // the override restores it (true).
        reachability.setReportedLevelForTesting(Level::Local);  // the route to the internet is gone
        reachability.setReportedLevelForTesting(Level::Site);   // still no internet: no second word
        reachability.setDestinations(urls({"http://127.0.0.1:8443"}));  // the simulators: reachable again
        reachability.setOverride(false);  // a test's own word wins over everything
        reachability.setOverride(false);
        QVERIFY(!reachability.isReachable());
        reachability.setOverride(std::nullopt);
        QVERIFY(reachability.isReachable());

        QList<bool> announced;
        for (const QList<QVariant>& call : spy)
            announced << call.at(0).toBool();
        // Each signal's first argument is the new reachability, and only real changes are
        // announced.
        QCOMPARE(announced, (QList<bool>{false, true, false, true}));
    }
};

// Runs under a QCoreApplication, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestNetworkReachability)
#include "tst_networkreachability.moc"
