/*
 * Checks how handleComponentComparisonReply extends the global ReviewChanges list. Each test
 * starts from two release-note entries decoded by init. A good comparison reply appends one entry
 * per group after them, while a failing reply leaves the list as it was. Both decodeInto and
 * handleComponentComparisonReply return a value that tests false on success, hence the negated
 * checks.
 */
#include "RecordFixtures.h"

#include "TUModels/FirmwareReviewChangeRecords.h"

#include <QtTest>

// Release notes followed by the comparison groups, turned into sections of their own.
class TestReviewChanges : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init before every test function, so each one starts from the same two release
    // notes, whatever the previous test left behind.
    void init()
    {
        QVERIFY(!JsonCoding::decodeInto(RecordFixtures::read(QStringLiteral("release_notes.json")), ReviewChanges));
        QCOMPARE(ReviewChanges.size(), 2);
    }

    void groupsFollowTheReleaseNotes()
    {
        const QList<StructFirmwareReviewChange> releaseNotes = ReviewChanges;
        QVERIFY(!handleComponentComparisonReply(RecordFixtures::read(QStringLiteral("component_comparison.json"))));

        QCOMPARE(ReviewChanges.size(), 4);
        // The release notes stay first and unchanged, and the groups follow them.
        QCOMPARE(ReviewChanges.mid(0, 2), releaseNotes);
        auto line = [](const char* text) {
            // Each item of a group becomes a detail with only its text set.
            return FirmwareReviewChangeDetail{1, 1, 1, QString::fromUtf8(text), QString(), QString(), {}, {}, {}};
        };
        QCOMPARE(ReviewChanges.at(2),
                 (StructFirmwareReviewChange{1, 1, 1, QStringLiteral("Bluetooth"), QString(), 1,
                                             {line("Faster pairing"), line("Fewer dropped connections")}, QString(),
                                             {}, {}, {}}));
        // A group with no items still becomes a section of its own, with an empty detail list.
        QCOMPARE(ReviewChanges.at(3),
                 (StructFirmwareReviewChange{1, 1, 1, QStringLiteral("Glucose algorithm"), QString(), 1, {}, QString(),
                                             {}, {}, {}}));
    }

    void failedComparisonAddsNothing()
    {
        const QList<StructFirmwareReviewChange> releaseNotes = ReviewChanges;
        // Two edited fixtures and a bare empty list: each must be reported as a failure, and none
        // may leave part of a group behind.
        for (const QByteArray& body :
             {RecordFixtures::edited(QStringLiteral("component_comparison.json"), QStringLiteral("StatusCode!")),
              RecordFixtures::edited(QStringLiteral("component_comparison.json"),
                                     QStringLiteral("ComponentResultMessages[1].Header=null")),
              QByteArray("[]")})
            QVERIFY(handleComponentComparisonReply(body));
        QCOMPARE(ReviewChanges, releaseNotes);
    }

    void freshReleaseNotesReplaceTheList()
    {
        QVERIFY(!handleComponentComparisonReply(RecordFixtures::read(QStringLiteral("component_comparison.json"))));
        // Decoding an empty list replaces the list rather than appending to it, so the list ends
        // empty.
        QVERIFY(!JsonCoding::decodeInto(QByteArray("[]"), ReviewChanges));
        QVERIFY(ReviewChanges.isEmpty());
        QVERIFY(!handleComponentComparisonReply(RecordFixtures::read(QStringLiteral("component_comparison.json"))));
        // Two, not four: the earlier reply's groups went with the list, and this reply adds only
        // its own two groups.
        QCOMPARE(ReviewChanges.size(), 2);
    }
};

QTEST_GUILESS_MAIN(TestReviewChanges)
#include "tst_review_changes.moc"
