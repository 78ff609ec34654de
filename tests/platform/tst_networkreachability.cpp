#include "TestEnvironment.h"

#include "platform/NetworkReachability.h"

#include <QNetworkInformation>
#include <QSignalSpy>
#include <QtTest>

class TestNetworkReachability : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    // Without a backend, or with one that cannot tell, nothing may be held back.
    void unknownCountsAsReachable()
    {
        NetworkReachability& reachability = NetworkReachability::shared();
        const QNetworkInformation* info = QNetworkInformation::instance();
        const bool backendKnowsDisconnected =
            info && info->reachability() == QNetworkInformation::Reachability::Disconnected;
        QCOMPARE(reachability.backendName().isEmpty(), info == nullptr);
        QCOMPARE(reachability.isReachable(), !backendKnowsDisconnected);
    }

    void changesAreAnnouncedOnce()
    {
        NetworkReachability& reachability = NetworkReachability::shared();
        const bool initial = reachability.isReachable();
        QSignalSpy spy(&reachability, &NetworkReachability::reachabilityChanged);

        reachability.setOverride(!initial);
        reachability.setOverride(!initial);  // no change, no second announcement
        QCOMPARE(reachability.isReachable(), !initial);
        reachability.setOverride(std::nullopt);
        QCOMPARE(reachability.isReachable(), initial);

        QCOMPARE(spy.size(), 2);
        QCOMPARE(spy.at(0).at(0).toBool(), !initial);
        QCOMPARE(spy.at(1).at(0).toBool(), initial);
    }
};

QTEST_GUILESS_MAIN(TestNetworkReachability)
#include "tst_networkreachability.moc"
