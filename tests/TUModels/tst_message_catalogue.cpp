/*
 * Tests the global message catalogue lists (TuaMessage, TuaMessageOriginal) and the global
 * LoginAttemptError, which the code under test fills from launch and from cloud replies. At launch
 * the delegate builds one fallback entry from bundle keys. handleTuaMessageReply then puts the
 * decoded entries after that fallback in TuaMessage, and keeps them as received in
 * TuaMessageOriginal. Both handlers return an empty optional on success and an error otherwise. A
 * failed decode leaves every global as it was. GlobalManager::shared().getTuaMessageDescription
 * reads the catalogue by code and falls back to the entry with code "100".
 */
#include "RecordFixtures.h"
#include "TestEnvironment.h"

#include "TUAppdelegate/AppDelegate.h"
#include "TUHelpers/GlobalManager.h"
#include "TUModels/StructTuaMessage.h"

#include <QtTest>

// The catalogue from launch on: its fallback entry, the replies it takes in, and the last
// sign-in refusal.
class TestMessageCatalogue : public QObject
{
    Q_OBJECT
private slots:
    // QtTest calls init before every test function. The lists and the refusal are globals that
    // outlive one test, so without this reset the size checks would count entries left by an
    // earlier test.
    void init()
    {
        TuaMessage.clear();
        TuaMessageOriginal.clear();
        LoginAttemptError.reset();
    }

    // Each row gives the bundle keys to write, the keys to remove, and the contact text expected
    // after the fixed sentence. With both keys the suffix is " address, phone.", with the address
    // only it is " address.", and with neither it is empty, so the text stops after the care
    // sentence.
    void fallbackEntryAtLaunch_data()
    {
        QTest::addColumn<QVariantMap>("keys");
        QTest::addColumn<QStringList>("removed");
        QTest::addColumn<QString>("contact");
        QTest::newRow("address and telephone")
            << QVariantMap{{QStringLiteral("HELPEMAILADDR"), QStringLiteral("care@tessaline.example")},
                           {QStringLiteral("HELPPHONENUMBER"), QStringLiteral("+1 555 0100")}}
            << QStringList() << QStringLiteral(" care@tessaline.example, +1 555 0100.");
        QTest::newRow("address only") << QVariantMap{{QStringLiteral("HELPEMAILADDR"), QStringLiteral("care@x.example")}}
                                      << QStringList{QStringLiteral("HELPPHONENUMBER")}
                                      << QStringLiteral(" care@x.example.");
        QTest::newRow("neither") << QVariantMap()
                                 << QStringList{QStringLiteral("HELPEMAILADDR"), QStringLiteral("HELPPHONENUMBER")}
                                 << QString();
    }

    void fallbackEntryAtLaunch()
    {
        QFETCH(QVariantMap, keys);
        QFETCH(QStringList, removed);
        QFETCH(QString, contact);
        TestEnvironment environment;
        // The bundle must be written before the delegate runs, because the fallback text is
        // assembled from these keys during launch.
        environment.writeBundle(keys, false, removed);
        AppDelegate().applicationDidFinishLaunching();

        // No reply has been handled yet, so the fallback is the only entry.
        QCOMPARE(TuaMessage.size(), 1);
        const StructTuaMessage& entry = TuaMessage.first();
        const QString text = QStringLiteral("This error message code (CCCC) is not configured. Please contact "
                                            "Halvorquin Customer Care.")
            + contact;
        // The fallback has code "100", an empty second field, the same text in both description
        // fields, 0 and false.
        QCOMPARE(entry, (StructTuaMessage{QStringLiteral("100"), QString(), text, text, 0, false}));
        // A code missing from the catalogue gets the fallback text with the CCCC placeholder
        // replaced. Asking for "4242" yields "This error message code (4242) is not configured…".
        QCOMPARE(GlobalManager::shared().getTuaMessageDescription(QStringLiteral("4242")),
                 QString(text).replace(QStringLiteral("CCCC"), QStringLiteral("4242")));
    }

    void replyAppendsShownEntries()
    {
        // The fallback is seeded by hand with an empty address and phone, so this test does not
        // need a bundle or a launch.
        TuaMessage.append(tuaMessageFallbackEntry(QString(), QString()));
        // The handler returns an empty optional on success, hence the negation.
        QVERIFY(!handleTuaMessageReply(RecordFixtures::read(QStringLiteral("catalogue.json"))));

        // The catalogue now holds the fallback plus the two fixture entries, in that order.
        QCOMPARE(TuaMessage.size(), 3);
        QCOMPARE(TuaMessage.at(0).messageCode, QStringLiteral("100"));
        // The first fixture entry is shown with its code appended in parentheses with an M-
        // prefix.
        QCOMPARE(TuaMessage.at(1).messagerDescriptionUserFriendly,
                 QStringLiteral("Please charge the transmitter before the upgrade. (M-5000025)"));
        QCOMPARE(TuaMessage.at(2).messagerDescriptionUserFriendly, QStringLiteral("You have been signed out."));
        // TuaMessageOriginal holds only the received entries, without the fallback. Its index 0
        // therefore pairs with index 1 of TuaMessage.
        QCOMPARE(TuaMessageOriginal.size(), 2);
        QCOMPARE(TuaMessageOriginal.at(0).messagerDescriptionUserFriendly,
                 QStringLiteral("Please charge the transmitter before the upgrade."));
        // Everything but the shown text is as received.
        StructTuaMessage shown = TuaMessage.at(1);
        // The received text is copied back, so the comparison then covers every other field.
        shown.messagerDescriptionUserFriendly = TuaMessageOriginal.at(0).messagerDescriptionUserFriendly;
        QCOMPARE(shown, TuaMessageOriginal.at(0));
    }

    void rejectedReplyChangesNothing()
    {
        TuaMessage.append(tuaMessageFallbackEntry(QString(), QString()));
        QVERIFY(!handleTuaMessageReply(RecordFixtures::read(QStringLiteral("catalogue.json"))));
        const QList<StructTuaMessage> catalogue = TuaMessage;
        const QList<StructTuaMessage> original = TuaMessageOriginal;

        // The edit removes ShowCodeInUi from the second entry, so decoding fails with KeyNotFound.
        // Both lists must still equal the snapshots, which means nothing is written before the
        // whole reply decodes.
        const auto failure = handleTuaMessageReply(
            RecordFixtures::edited(QStringLiteral("catalogue.json"), QStringLiteral("[1].ShowCodeInUi!")));
        QVERIFY(failure);
        QCOMPARE(failure->kind, JsonCoding::DecodingErrorKind::KeyNotFound);
        QCOMPARE(TuaMessage, catalogue);
        QCOMPARE(TuaMessageOriginal, original);
    }

    // Each login window asks again (every sign-out): each reply replaces the one before it, so
    // the catalogue keeps its size and a text the cloud corrected is the one shown. The local
    // fallback entry stays first.
    void eachReplyReplacesTheOneBefore()
    {
        TuaMessage.append(tuaMessageFallbackEntry(QString(), QString()));
        const QByteArray first = RecordFixtures::read(QStringLiteral("catalogue.json"));
        QVERIFY(!handleTuaMessageReply(first));
        // Handling the same reply twice must not append the entries again: the size stays fallback
        // plus two.
        QVERIFY(!handleTuaMessageReply(first));
        QCOMPARE(TuaMessage.size(), 3);

        // The edit rewrites the user-friendly text of the second entry, code 7000003.
        const QByteArray corrected = RecordFixtures::edited(
            QStringLiteral("catalogue.json"), QStringLiteral("[1].MessagerDescriptionUserFriendly=\"Changed text\""));
        QVERIFY(!handleTuaMessageReply(corrected));
        QCOMPARE(TuaMessage.size(), 3);
        QCOMPARE(TuaMessage.first().messageCode, QStringLiteral("100"));
        // The corrected text reaches both the received copy and the lookup.
        QCOMPARE(TuaMessageOriginal.at(1).messagerDescriptionUserFriendly, QStringLiteral("Changed text"));
        QCOMPARE(GlobalManager::shared().getTuaMessageDescription(QStringLiteral("7000003")), QStringLiteral("Changed text"));

        // A reply without an entry takes it away: the code then answers with the fallback.
        QVERIFY(!handleTuaMessageReply(R"([{"MessageCode": "5000025", "Language": "en-us",
            "MessageDescription": "Battery low", "MessagerDescriptionUserFriendly": "Charge it.",
            "AppPlatform": 1, "ShowCodeInUi": false}])"));
        // The one-entry reply leaves the fallback plus one entry, so code 7000003 is gone.
        QCOMPARE(TuaMessage.size(), 2);
        // This entry has ShowCodeInUi false, and its text comes back with no code appended.
        QCOMPARE(GlobalManager::shared().getTuaMessageDescription(QStringLiteral("5000025")), QStringLiteral("Charge it."));
        QCOMPARE(TuaMessage.at(0).messageCode, QStringLiteral("100"));
    }

    // A reply with no entries is taken for what it is, a catalogue missing: the texts that were
    // there stay, and a sheet still says its message rather than "not configured".
    void emptyReplyKeepsTheCatalogue()
    {
        TuaMessage.append(tuaMessageFallbackEntry(QString(), QString()));
        QVERIFY(!handleTuaMessageReply(RecordFixtures::read(QStringLiteral("catalogue.json"))));
        const QList<StructTuaMessage> catalogue = TuaMessage;
        const QList<StructTuaMessage> original = TuaMessageOriginal;

        // An empty array decodes without error, yet it is treated as no catalogue: both lists keep
        // the earlier entries.
        QVERIFY(!handleTuaMessageReply("[]"));
        QCOMPARE(TuaMessage, catalogue);
        QCOMPARE(TuaMessageOriginal, original);
        QCOMPARE(GlobalManager::shared().getTuaMessageDescription(QStringLiteral("7000003")),
                 QStringLiteral("You have been signed out."));
    }

    void refusal()
    {
        // The fixture decodes to error invalid_grant, description invalid_username_or_password and
        // code 3.
        QVERIFY(!handleLoginAttemptErrorReply(RecordFixtures::read(QStringLiteral("login_attempt_error.json"))));
        const StructLoginAttemptError first{QStringLiteral("invalid_grant"),
                                            QStringLiteral("invalid_username_or_password"), 3};
        QCOMPARE(LoginAttemptError, std::optional(first));

        // Bodies that do not decode leave the earlier refusal, a null body included.
        for (const QByteArray& body :
             {RecordFixtures::edited(QStringLiteral("login_attempt_error.json"), QStringLiteral("error_code!")),
              QByteArray("null"), QByteArray("<html>")})
            QVERIFY(handleLoginAttemptErrorReply(body));
        QCOMPARE(LoginAttemptError, std::optional(first));

        // A new body that decodes replaces the stored refusal as a whole.
        QVERIFY(!handleLoginAttemptErrorReply(R"({"error":"locked","error_description":"account locked","error_code":4})"));
        QCOMPARE(LoginAttemptError->errorCode, 4);
    }
};

// This main runs the tests under a QCoreApplication without a GUI. The moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_GUILESS_MAIN(TestMessageCatalogue)
#include "tst_message_catalogue.moc"
