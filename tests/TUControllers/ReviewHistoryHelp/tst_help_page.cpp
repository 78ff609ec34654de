/*
 * Tests the help page, TesalineHelpViewController, against the cloud simulator. initTestCase sets
 * a New York zone and an English locale once. Each test then gets a fresh simulator, a wall clock
 * fixed at 14:05 UTC on March 4 2024, a support address and an empty audit history. A test builds
 * a page, picks a request kind, types or fills the form and sends. It then reads what reached the
 * simulator's relay (kRelay) or its named-value lookup (kNamed), and what sheets the page raised.
 * cleanup puts back the real clock, the relay timeout and the URL opener, so no test inherits
 * another's overrides.
 */
#include "../CloudClient/CloudClientFixture.h"
#include "PageTestLocale.h"

#include "TUControllers/ReviewHistoryHelp/PageActions.h"
#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"
#include "TUControllers/UpgradeCheck/StaticHelpScreens.h"
#include "TUControllers/UpgradeCheck/UpgradeCheckScenes.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/ViewLayer.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/EmailRelay.h"
#include "platform/Bundle.h"
#include "platform/Clock.h"
#include "platform/ProcessInfo.h"

#include "SimReviewHistoryHelp.h"

#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>


using namespace CloudClientFixture;
using cloudsim::Control;

// The help page: the message limit, the three requests as the relay receives them, what the
// page does with the relay's answer, the support-address lookup and the links it opens.

namespace {

// The simulator paths the page posts to: the mail relay and the named configuration lookup.
const QByteArray kRelay = "/api/pel/SendPelEmail";
const QByteArray kNamed = "/api/Pel/GetFromPelAppConfig";
const QString kSupport = QStringLiteral("care+help@tessaline.example");
// The fixed clock, 14:05 UTC on March 4 2024, falls before US daylight saving starts that year. In
// New York it is therefore 9:05 AM at GMT -5:00, which is what the page writes into each body.
const QString kDate = QStringLiteral("March 4 2024 at 9:05 AM(GMT -5:00)");

QString systemInfo()
{
    // The tail every request body is expected to end with. The serial 4711 and the STM driver
    // 2.14.0 match the globals set in init. The app version and computer type are read at run
    // time, so the expected text holds on any build and host.
    return QStringLiteral("\n\nSystem Information:\n==============\nTransmitter Serial Number : 4711 \n Firmware Version: "
                          "2.3.9 \n Sensor Serial Number: 0 \n Insertion Date:  \n MMA Version: 3.2.0 \n Tessaline "
                          "upgrade app Version: ")
        + Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString()
        + QStringLiteral(" \n Computer Type: ") + ProcessInfo::operatingSystemName()
        + QStringLiteral(" \n STM Driver Version: 2.14.0");
}

// What the user reads for a message code: the catalogue's words, or the application's own.
QString userText(const QString& code)
{
    // A code missing from the catalogue gives an empty text, via a default StructTuaMessage,
    // instead of failing.
    return TessalineAlerts::catalogueMessage(code).value_or(StructTuaMessage{}).messagerDescriptionUserFriendly;
}

// Focus comes first and the cursor goes to the end, so repeated calls append in order as typing
// would; the page's length limit acts on the inserted text.
void type(QPlainTextEdit* view, const QString& text)
{
    view->setFocus();
    view->moveCursor(QTextCursor::End);
    view->insertPlainText(text);  // what a paste or a typed key does to the text
}

} // namespace

// Lets Control be used as a QTest data column in relayOutcome.
Q_DECLARE_METATYPE(Control)

class TestHelpPage : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;
    std::unique_ptr<CloudSimFixture> m_sim;

    // Valid only between init and cleanup, while m_sim holds a fixture.
    cloudsim::CloudSim& sim() { return m_sim->sim(); }

private slots:
    void initTestCase()
    {
        // Set once for the whole run; tzset makes the C runtime reread TZ, so local times come out
        // in New York time.
        useNewYorkEnglish();
        // Registered once before any page is built, ahead of every test that opens a help screen.
        UpgradeCheckScenes::registerScenes();
    }

    void init()
    {
        m_sim = std::make_unique<CloudSimFixture>();
        QVERIFY2(m_sim->ok(), qPrintable(m_sim->error()));
        pointAt(sim());
        // Every wall-clock read during a test returns this instant, which produces kDate.
        Clock::setWallClockOverride([] { return QDateTime(QDate(2024, 3, 4), QTime(14, 5), Qt::UTC); });
        // Tests that want the page's start-up lookups set this to true themselves (see
        // supportAddressLookup).
        g_authenticated = false;
        g_HELPEMAILADDR = kSupport;
        g_deviceIDFromCloud = QStringLiteral("4711");
        g_currentlyInstalledStmCubeVersion = QStringLiteral("2.14.0");
        UserFirmwareInfo = simUser();
        // Empty by default, so an attachment carries only the rows a test adds.
        AuditHistory.clear();
    }

    void cleanup()
    {
        // Each override from a test is undone here, so a failure midway cannot leak manual time, a
        // timeout or a fake opener into the next test.
        Clock::useRealTime();
        Clock::setWallClockOverride({});
        EmailRelay::setTimeoutForTesting(0);
        PageActions::setOpenerForTesting({});
        m_sim.reset();
    }

    // The kept column shows the limit counting whole characters. An emoji made of two UTF-16
    // units, or an e with a combining accent, counts as one, and is either kept whole or dropped
    // whole, never split. For example, 999 a's plus an emoji plus z keeps the emoji as the 1000th
    // character and drops z.
    void limit_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("kept");
        const QString a999(999, u'a');
        const QString a1000(1000, u'a');
        const QString emoji = QStringLiteral("\U0001F600");
        QTest::newRow("1001st character") << a1000 << u"b"_qs << a1000;
        QTest::newRow("paste of 1500") << QString() << QString(1500, u'x') << QString(1000, u'x');
        QTest::newRow("emoji as the 1000th") << a999 << emoji + u"z"_qs << a999 + emoji;
        QTest::newRow("emoji as the 1001st") << a1000 << emoji << a1000;
        QTest::newRow("accent kept with its letter") << a999 << u"e\u0301f"_qs << a999 + u"e\u0301"_qs;
        QTest::newRow("short") << QString() << u"Hello"_qs << u"Hello"_qs;
    }
    void limit()
    {
        QFETCH(QString, before);
        QFETCH(QString, added);
        QFETCH(QString, kept);
        TesalineHelpViewController page;
        // Picking a kind makes the read-only message view editable.
        page.TroubleShootingItemClicked();
        type(page.troubleshootingTextView, before);
        type(page.troubleshootingTextView, added);
        QCOMPARE(page.troubleshootingTextView->toPlainText(), kept);
        // The counter uses the same character count as the limit, so 1000 a's read "1000 of 1000
        // Characters".
        QCOMPARE(page.textFieldTextCount->text(),
                 QString::number(HelpRequestTexts::characterCount(kept)) + u" of 1000 Characters"_qs);
        // Reaching the limit never disables Send.
        QVERIFY(page.troubleShootSendButton->isEnabled());
        QCOMPARE(page.textFieldPlaceholder->isHidden(), !kept.isEmpty());
    }

    void placeholderAndKindSwitch()
    {
        TesalineHelpViewController page;
        QVERIFY(page.troubleshootingTextView->isReadOnly());
        page.OtherItemClicked();
        QCOMPARE(page.popupButton->text(), u"Other"_qs);
        QVERIFY(!page.textFieldPlaceholder->isHidden());
        type(page.troubleshootingTextView, u"x"_qs);
        QVERIFY(page.textFieldPlaceholder->isHidden());
        page.troubleshootingTextView->selectAll();
        page.troubleshootingTextView->textCursor().removeSelectedText();
        QVERIFY(!page.textFieldPlaceholder->isHidden());
        type(page.troubleshootingTextView, u"typed"_qs);
        page.TroubleShootingItemClicked();  // switching kinds empties the message
        QCOMPARE(page.troubleshootingTextView->toPlainText(), QString());
        QCOMPARE(page.textFieldTextCount->text(), u"0 of 1000 Characters"_qs);
        page.textFieldFirstName->setText(u"Ann"_qs);
        page.textFieldCity->setText(u"Dover"_qs);
        // Switching to the paper-copy request hides the message view, keeps the first name and
        // empties the city.
        page.RequestACopyItemClicked();
        QVERIFY(page.viewEnterMessageTextView->isHidden());
        QCOMPARE(page.textFieldFirstName->text(), u"Ann"_qs);
        QCOMPARE(page.textFieldCity->text(), QString());
        // Tab order of the address form.
        const QList<QLineEdit*> chain{page.textFieldFirstName, page.textFieldLastName, page.textFieldAddress,
                                      page.textFieldCity, page.textFieldAddressDetail, page.textFieldState,
                                      page.textFieldSuite, page.textFieldZip};
        // Tab only moves focus in a shown, active window, hence these three steps before any key
        // is sent.
        page.show();
        QApplication::setActiveWindow(&page);
        QVERIFY(QTest::qWaitForWindowActive(&page));
        chain.first()->setFocus();
        for (int i = 1; i < chain.size(); ++i) {
            // Each Tab goes to whatever has focus now, so the loop follows the page's real focus
            // chain, not a list set up in advance.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), chain[i]);
        }
        // Then on to the buttons below the form.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        // The buttons are held by QPointer, so data() gives the raw pointer to compare with.
        QCOMPARE(QApplication::focusWidget(), page.btSend_viewTroubleshooting.data());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), page.btOk_ViewResult.data());
    }

    // The message holds &, =, +, %, a non-ASCII letter and a newline, so the body checks prove
    // that form encoding round-trips them. The two message kinds attach the activity log and the
    // paper copy does not. In the ship-to block, the empty lines stand for the address fields the
    // test leaves unset.
    void requestBytes_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("subject");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("attached");
        const QString message = u"Screen froze & = + % ü\nsecond line"_qs;
        QTest::newRow("troubleshooting")
            << int(TesalineHelpViewController::selectedMenuType::TroubleShooting)
            << u"Tessaline Upgrade App - Tessaline Upgrade App Troubleshooting Message"_qs
            << u"A Tessaline user submitted a Message on  "_qs + kDate + u"\n\nMessage\n=======\n"_qs + message
                   + systemInfo()
            << true;
        QTest::newRow("other") << int(TesalineHelpViewController::selectedMenuType::Other)
                               << u"Tessaline Upgrade App - Other Message"_qs
                               << u"A Tessaline user submitted a Message on  "_qs + kDate
                                      + u"\n\nMessage\n=======\n"_qs + message + systemInfo()
                               << true;
        QTest::newRow("paper copy")
            << int(TesalineHelpViewController::selectedMenuType::RequestCopy)
            << u"Tessaline Upgrade App - Requesting a paper copy of the Tessaline Upgrade App User Guide"_qs
            << u"A Tessaline user submitted a request for a paper copy of the Tessaline Upgrade User Guide on "_qs
                   + kDate + u"\n\nShip to:\n======\nAnn O'Neil\n1 Main St & Co\n\n\nDover\nDE\n19901\n"_qs
                   + systemInfo()
            << false;
    }
    void requestBytes()
    {
        QFETCH(int, kind);
        QFETCH(QString, subject);
        QFETCH(QString, body);
        QFETCH(bool, attached);
        // One audit row with only a date and a firmware set, so the attachment is expected to hold
        // the header plus one line built from it.
        AuditHistory = {StructAuditHistory{}};
        AuditHistory[0].AuditDate = u"2024-03-02T09:30:11"_qs;
        AuditHistory[0].FirmwareID = u"2.3.9"_qs;
        TesalineHelpViewController page;
        switch (TesalineHelpViewController::selectedMenuType(kind)) {
        case TesalineHelpViewController::selectedMenuType::RequestCopy:
            page.RequestACopyItemClicked();
            page.textFieldFirstName->setText(u"Ann"_qs);
            page.textFieldLastName->setText(u"O'Neil"_qs);
            page.textFieldAddress->setText(u"1 Main St & Co"_qs);
            page.textFieldCity->setText(u"Dover"_qs);
            page.textFieldState->setText(u"DE"_qs);
            page.textFieldZip->setText(u"19901"_qs);
            break;
        case TesalineHelpViewController::selectedMenuType::Other:
            page.OtherItemClicked();
            type(page.troubleshootingTextView, u"Screen froze & = + % ü\nsecond line"_qs);
            break;
        default:
            page.TroubleShootingItemClicked();
            type(page.troubleshootingTextView, u"Screen froze & = + % ü\nsecond line"_qs);
        }
        // A mouse click goes through the button's wiring, so the test also proves that Send is
        // connected.
        QTest::mouseClick(page.btSend_viewTroubleshooting, Qt::LeftButton);
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kRelay), 1);
        const cloudsim::Request request = sim().lastRequest(kRelay);
        QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
        QCOMPARE(request.header("Authorization"), "Bearer " + kToken.toUtf8());
        QStringList names;
        // Names are collected in body order, so the comparison checks both order and that no extra
        // fields were sent.
        for (const auto& [name, value] : cloudsim::Request::decodeForm(request.body))
            names << name;
        const QStringList expectedNames = attached
            ? QStringList{"toAddress", "subject", "body", "FileName", "FileStream"}
            : QStringList{"toAddress", "subject", "body"};
        QCOMPARE(names, expectedNames);
        QCOMPARE(request.formValue(u"toAddress"_qs), kSupport);
        QCOMPARE(request.formValue(u"subject"_qs), subject);
        QCOMPARE(request.formValue(u"body"_qs), body);
        // What the simulator's relay made of the request, which checks the form as a mail and not
        // only as bytes.
        const QList<cloudsim::RelayedMail> mails = cloudsim::relayedMails(sim());
        QCOMPARE(mails.size(), 1);
        QCOMPARE(mails.first().subject, subject);
        QVERIFY(!mails.first().isBodyHtml);
        // The attachment's file name exists only for the message kinds.
        QCOMPARE(mails.first().fileName, attached ? std::optional<QString>(u"ActivityHistoryLog.csv"_qs) : std::nullopt);
        if (attached)
            QCOMPARE(*mails.first().attachment, QByteArray("Date, TransmitterID, FirmwareID, Code, Description\n"
                                                           "2024-03-02T09:30:11,0,2.3.9,0,\n"));
    }

    // What the relay's answer (or its absence) tells the user: only a 2xx takes the request and
    // makes the page new; anything else is said by the party its evidence names, in the words
    // every page uses, and what the user wrote stays for another try.
    void relayOutcome_data()
    {
        QTest::addColumn<Control>("control");
        QTest::addColumn<QString>("code");  // the message when it was not taken; none when it was
        // A default Control answers 200. An empty 204 and a 200 whose body is not valid JSON still
        // count as taken.
        QTest::newRow("200") << Control{} << QString();
        QTest::newRow("204") << Control{.status = 204, .body = QByteArray()} << QString();
        QTest::newRow("200 with a body that does not read") << Control{.body = cloudsim::malformedJson()} << QString();
        QTest::newRow("500") << Control{.status = 500} << u"7000029"_qs;
        QTest::newRow("503") << Control{.status = 503} << u"7000029"_qs;
        QTest::newRow("404: no relay there") << Control{.status = 404} << u"7000029"_qs;
        QTest::newRow("400") << Control{.status = 400} << u"7000043"_qs;
        QTest::newRow("401") << Control{.status = 401} << u"7000027"_qs;
        QTest::newRow("403") << Control{.status = 403} << u"7000028"_qs;
        // A dropped connection and a relay that never answers both end with the same message.
        QTest::newRow("transport failure") << Control{.drop = true} << u"5000012"_qs;
        QTest::newRow("time-out") << Control{.silent = true} << u"5000012"_qs;
    }
    void relayOutcome()
    {
        QFETCH(Control, control);
        QFETCH(QString, code);
        // With manual time, the 5000 ms timeout fires only when the test advances the clock; 5001
        // ms is just past it.
        Clock::useManualTime();
        EmailRelay::setTimeoutForTesting(5000);
        sim().setControl("POST", kRelay, control);
        TesalineHelpViewController page;
        page.TroubleShootingItemClicked();
        type(page.troubleshootingTextView, u"Please call me"_qs);
        page.SendButtonClicked();
        // The clock is advanced only once the request has arrived, so the timeout is measured from
        // a send that really happened.
        QVERIFY(QTest::qWaitFor([&] { return sim().requestCount(kRelay) == 1; }));
        if (control.silent)
            Clock::advance(std::chrono::milliseconds(5001));
        QVERIFY(QTest::qWaitFor([&] { return !sheetMessages(&page).isEmpty(); }));
        if (code.isEmpty()) {
            // When the request is taken, the page is reset: the help text is shown, the menu
            // returns to "Select an option", and the message is emptied and read-only again.
            QCOMPARE(sheetMessages(&page), QStringList{AppConstants::Alerts::descriptions::help});
            QCOMPARE(page.popupButton->text(), u"Select an option"_qs);
            QCOMPARE(page.troubleshootingTextView->toPlainText(), QString());
            QVERIFY(page.troubleshootingTextView->isReadOnly());
        } else {
            // When it is not taken, the user sees the catalogue's text for the code, and both the
            // chosen kind and the message stay.
            QCOMPARE(sheetMessages(&page), QStringList{userText(code)});
            QCOMPARE(page.popupButton->text(), u"Tessaline Upgrade Troubleshooting"_qs);
            QCOMPARE(page.troubleshootingTextView->toPlainText(), u"Please call me"_qs);
        }
    }

    // A request never sent says why, by its reason, never as the network's: no address of the
    // cloud, an address the sign-in's token may not go to (plain http away from this machine),
    // no sign-in.
    void neverSentSaysWhy_data()
    {
        // An empty OptString means no cloud address. "sim" leaves the simulator address that init
        // set through pointAt.
        QTest::addColumn<OptString>("host");  // the cloud's address; "sim": the simulator's
        QTest::addColumn<bool>("signedIn");
        QTest::addColumn<QString>("code");
        QTest::newRow("no cloud address") << OptString() << true << u"7000042"_qs;
        QTest::newRow("an address the token may not go to")
            << OptString(u"http://api.tessaline.example"_qs) << true << u"7000042"_qs;
        QTest::newRow("no sign-in") << OptString(u"sim"_qs) << false << u"7000049"_qs;
    }
    void neverSentSaysWhy()
    {
        QFETCH(OptString, host);
        QFETCH(bool, signedIn);
        QFETCH(QString, code);
        if (host != u"sim"_qs)
            hostApiUrl = host;
        // Removing the access token makes the page act as if nobody had signed in.
        if (!signedIn)
            g_accessToken.reset();
        TesalineHelpViewController page;
        page.OtherItemClicked();
        type(page.troubleshootingTextView, u"Please call me"_qs);
        page.SendButtonClicked();
        QVERIFY(QTest::qWaitFor([&] { return !sheetMessages(&page).isEmpty(); }));
        QCOMPARE(sheetMessages(&page), QStringList{userText(code)});
        // settle() runs before the request count, so a request sent late would still be seen.
        QVERIFY(settle());
        QCOMPARE(sim().requestCount(kRelay), 0);
        QCOMPARE(page.troubleshootingTextView->toPlainText(), u"Please call me"_qs);
    }

    void checksBeforeSending_data()
    {
        QTest::addColumn<bool>("online");
        QTest::addColumn<QString>("message");
        QTest::addColumn<OptString>("recipient");
        QTest::addColumn<QString>("shown");
        // The connectivity check comes first: offline wins even when the message is also empty.
        QTest::newRow("offline first") << false << QString() << OptString(kSupport) << u"No internet here."_qs;
        // A message made only of spaces counts as blank.
        QTest::newRow("blanks only") << true << u"    "_qs << OptString(kSupport) << u"Message can not be blank!"_qs;
        QTest::newRow("no recipient") << true << u"hi"_qs << OptString() << TesalineHelpViewController::kNoRecipientMessage;
        // A recipient made only of a space is treated the same as none.
        QTest::newRow("empty recipient") << true << u"hi"_qs << OptString(u" "_qs)
                                         << TesalineHelpViewController::kNoRecipientMessage;
    }
    void checksBeforeSending()
    {
        QFETCH(bool, online);
        QFETCH(QString, message);
        QFETCH(OptString, recipient);
        QFETCH(QString, shown);
        g_internet = online;
        g_HELPEMAILADDR = recipient;
        // A catalogue entry for 5000025 with known words lets the offline row expect exact text;
        // it is put first so that this entry is the one found.
        StructTuaMessage offline;
        offline.messageCode = u"5000025"_qs;
        offline.messagerDescriptionUserFriendly = u"No internet here."_qs;
        TuaMessage.prepend(offline);
        TesalineHelpViewController page;
        page.TroubleShootingItemClicked();
        type(page.troubleshootingTextView, message);
        page.SendButtonClicked();
        QVERIFY(QTest::qWaitFor([&] { return !sheetMessages(&page).isEmpty(); }));
        QCOMPARE(sheetMessages(&page), QStringList{shown});
        QCOMPARE(sim().requestCount(kRelay), 0);
        // Whichever check stops the send, the message stays as typed.
        QCOMPARE(page.troubleshootingTextView->toPlainText(), message);
    }

    void selectAnOption()
    {
        TesalineHelpViewController page;
        // Send with no kind chosen stops at the menu check without a request.
        page.SendButtonClicked();
        QVERIFY(QTest::qWaitFor([&] { return !sheetMessages(&page).isEmpty(); }));
        QCOMPARE(sheetMessages(&page), QStringList{u"Please select an option"_qs});
        QCOMPARE(sim().requestCount(kRelay), 0);
    }

    void supportAddressLookup_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("address");
        QTest::addColumn<int>("errorLines");
        // A string value replaces the support address. A null or empty value keeps kSupport
        // quietly. A single object instead of an array, or an empty array, keeps kSupport and logs
        // one error line.
        QTest::newRow("value") << QByteArray(R"([{"Name":"PelSupportEmail","Value":"desk@tessaline.example"}])")
                               << u"desk@tessaline.example"_qs << 0;
        QTest::newRow("null") << QByteArray(R"([{"Name":"PelSupportEmail","Value":null}])") << kSupport << 0;
        QTest::newRow("empty") << QByteArray(R"([{"Name":"PelSupportEmail","Value":""}])") << kSupport << 0;
        QTest::newRow("object") << QByteArray(R"({"Name":"PelSupportEmail","Value":"x@y.example"})") << kSupport << 1;
        QTest::newRow("[]") << QByteArray("[]") << kSupport << 1;
    }
    void supportAddressLookup()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, address);
        QFETCH(int, errorLines);
        // Only the support-address lookup gets the row's reply; the other lookups get an empty
        // list.
        sim().addRoute("POST", kNamed, [reply](const cloudsim::Request& request) {
            if (request.body.contains("PelSupportEmail"))
                return cloudsim::Response{200, "application/json", {}, reply};
            return cloudsim::Response{200, "application/json", {}, "[]"};
        });
        g_authenticated = true;
        // The log is read before the page exists, so only the lines this page writes are counted.
        const QByteArray logBefore = logText();
        TesalineHelpViewController page;
        QVERIFY(settle());
        // Building the page while signed in makes three named lookups;
        // lookupAnswersAfterThePageWent shows them to be the FAQ link, the guide link and the
        // support address.
        QCOMPARE(sim().requestCount(kNamed), 3);
        QCOMPARE(g_HELPEMAILADDR, OptString(address));
        const QByteArray log = logText().mid(logBefore.size());
        QCOMPARE(CloudClientFixture::errorLines(log, "callApiGetNeedHelpEmailAddress()"), errorLines);
    }

    // The lookups' answers belong to the process: one that comes after the user left the page
    // still sets the links and the support address.
    void lookupAnswersAfterThePageWent()
    {
        sim().addRoute("POST", kNamed, [](const cloudsim::Request& request) {
            const QByteArray value = request.body.contains("USFAQLink")          ? "https://help.tessaline.example/faq"
                : request.body.contains("USUserGuideLink")                       ? "https://help.tessaline.example/guide"
                                                                                 : "desk@tessaline.example";
            // The reply's Name is ignored here; the value depends only on which name the request
            // body asks for.
            return cloudsim::Response{200, "application/json", {}, R"([{"Name":"x","Value":")" + value + R"("}])"};
        });
        // Each answer is held back 200 ms, so it arrives after the page is destroyed at the end of
        // the block below.
        sim().setControl("POST", kNamed, Control{.delayMs = 200});
        g_authenticated = true;
        // Cleared so the values checked afterwards can only have come from these late answers.
        g_FaqLink.reset();
        g_UserGuideLink.reset();
        {
            TesalineHelpViewController page;
            // The page is destroyed only once all three lookups have been sent.
            QTRY_COMPARE(sim().requestCount(kNamed), 3);
        }
        // settle() gives the delayed answers time to arrive after the page is gone.
        QVERIFY(settle());
        QCOMPARE(g_FaqLink, OptString(u"https://help.tessaline.example/faq"_qs));
        QCOMPARE(g_UserGuideLink, OptString(u"https://help.tessaline.example/guide"_qs));
        QCOMPARE(g_HELPEMAILADDR, OptString(u"desk@tessaline.example"_qs));
    }

    // Where the desktop has no browser or mail program, the page says so and shows the
    // address to use instead.
    void linksTheDesktopCannotOpen()
    {
        int asked = 0;
        // The fake opener counts each call and reports that nothing could open the address.
        PageActions::setOpenerForTesting([&asked](const QUrl&) {
            ++asked;
            return false;
        });
        g_FaqLink = u"https://help.tessaline.example/faq"_qs;
        g_UserGuideLink = u"https://help.tessaline.example/guide"_qs;
        TesalineHelpViewController page;
        page.show();
        page.faqBtnClicked();
        QTRY_COMPARE(sheetMessages(&page).size(), 1);
        QVERIFY(sheetMessages(&page).last().contains(u"No web browser could open the FAQ"_qs));
        QVERIFY(sheetMessages(&page).last().endsWith(u"\n\nhttps://help.tessaline.example/faq"_qs));
        page.userGuideBtnClicked();
        QTRY_COMPARE(sheetMessages(&page).size(), 2);
        QVERIFY(sheetMessages(&page).last().endsWith(u"\n\nhttps://help.tessaline.example/guide"_qs));
        page.emailLinkClicked();
        QTRY_COMPARE(sheetMessages(&page).size(), 3);
        // The e-mail fallback shows the bundle's HELPEMAILADDR entry, not the g_HELPEMAILADDR set
        // in init.
        const QString address = Bundle::main().object(u"HELPEMAILADDR"_qs).toString();
        QVERIFY(!address.isEmpty());
        QVERIFY(sheetMessages(&page).last().startsWith(u"No e-mail program could start a message"_qs));
        QVERIFY(sheetMessages(&page).last().endsWith(u"\n\n"_qs + address));
        // All three buttons went through the opener exactly once.
        QCOMPARE(asked, 3);
    }

    // The page's look: the send and OK buttons filled blue, the guide and FAQ buttons white
    // with a blue border, the request menu white with a shadow, the message view framed in
    // light grey with round corners.
    void styling()
    {
        TesalineHelpViewController page;
        // The named colours are dereferenced directly, so each must exist in the palette.
        const QColor blue = *ShellPalette::named(u"blue"_qs);
        const QColor white = *ShellPalette::named(u"appColor"_qs);
        for (QPushButton* filled : {page.btSend_viewTroubleshooting.data(), page.btOk_ViewResult.data()}) {
            QVERIFY(ViewLayer::of(filled));
            QCOMPARE(ViewLayer::of(filled)->backgroundColor(), std::optional(blue));
            QCOMPARE(ViewLayer::of(filled)->cornerRadius(), 10.0);
        }
        for (QPushButton* bordered : {page.btpelUserGuide_viewDropDown.data(), page.faqButton.data()}) {
            QVERIFY(ViewLayer::of(bordered));
            QCOMPARE(ViewLayer::of(bordered)->backgroundColor(), std::optional(white));
            QCOMPARE(ViewLayer::of(bordered)->borderColor(), std::optional(blue));
            QCOMPARE(ViewLayer::of(bordered)->borderWidth(), 1.0);
        }
        QVERIFY(ViewLayer::of(page.popupButton));
        QCOMPARE(ViewLayer::of(page.popupButton)->backgroundColor(), std::optional(white));
        QVERIFY(qobject_cast<QGraphicsDropShadowEffect*>(page.popupButton->graphicsEffect()));
        const ViewLayer* frame = ViewLayer::of(page.troubleshootingTextView);
        QVERIFY(frame);
        // Both sides are optionals, so a colour missing from the palette only matches a border
        // with no colour.
        QCOMPARE(frame->borderColor(), ShellPalette::named(u"lightgrey"_qs));
        QCOMPARE(frame->borderWidth(), 1.0);
        QCOMPARE(frame->cornerRadius(), 10.0);
        QVERIFY(!page.troubleshootingTextView->accessibleName().isEmpty());
    }

    // Each "where to find" link opens its help sheet over the page; Back closes it and leaves
    // what the user had written.
    void whereToFind_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<QString>("title");
        QTest::newRow("transmitter serial") << "Transmitter serial number" << "Find the Transmitter Serial Number";
        QTest::newRow("insertion date") << "Sensor insertion date" << "Find the Sensor Insertion Date";
        QTest::newRow("sensor serial") << "Sensor serial number" << "Find the Sensor Serial Number";
    }
    void whereToFind()
    {
        QFETCH(QString, link);
        QFETCH(QString, title);
        TesalineHelpViewController page;
        page.show();
        page.TroubleShootingItemClicked();
        type(page.troubleshootingTextView, u"My transmitter is "_qs);
        QPushButton* opener = nullptr;
        // The link is found by its visible text among the page's where-to-find buttons.
        for (QPushButton* button : page.whereToFindButtons)
            if (button->text() == link)
                opener = button;
        QVERIFY(opener);
        QVERIFY(opener->isVisible());
        opener->click();
        auto* sheet = page.findChild<StaticHelpScreen*>();
        QVERIFY(sheet);
        QTRY_VERIFY(sheet->isVisible());
        // The help sheet blocks the page, not the whole application.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);
        QStringList shown;
        for (const QLabel* label : sheet->findChildren<QLabel*>())
            shown << label->text();
        QVERIFY2(shown.contains(title), qPrintable(shown.join(" | ")));
        // The sheet's first push button is taken as its Back button.
        sheet->findChild<QPushButton*>()->click();
        // Back destroys the sheet rather than only hiding it.
        QTRY_VERIFY(!page.findChild<StaticHelpScreen*>());
        QCOMPARE(page.troubleshootingTextView->toPlainText(), u"My transmitter is "_qs);
    }

    void linksOpenOnlyWebAddresses_data()
    {
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("opens");
        // Only http and https addresses with a host are opened. Other schemes, an https address
        // with no host, and a relative path are refused.
        QTest::newRow("https") << u"https://help.tessaline.example/faq?x=1"_qs << true;
        QTest::newRow("http") << u"http://help.tessaline.example/"_qs << true;
        QTest::newRow("file") << u"file:///etc/passwd"_qs << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_qs << false;
        QTest::newRow("data") << u"data:text/html,<b>x</b>"_qs << false;
        QTest::newRow("no host") << u"https:///path"_qs << false;
        QTest::newRow("relative") << u"faq.html"_qs << false;
    }
    void linksOpenOnlyWebAddresses()
    {
        QFETCH(QString, link);
        QFETCH(bool, opens);
        QList<QUrl> opened;
        PageActions::setOpenerForTesting([&opened](const QUrl& url) {
            opened << url;
            return true;
        });
        g_FaqLink = link;
        g_UserGuideLink = link;
        TesalineHelpViewController page;
        page.faqBtnClicked();
        page.userGuideBtnClicked();
        // Both buttons read the same link, so either both open it or neither does.
        QCOMPARE(opened.size(), opens ? 2 : 0);
        if (opens)
            QCOMPARE(opened.first(), QUrl(link));
        opened.clear();
        page.emailLinkClicked();
        // When the e-mail link opens something, it must be a mailto address whose query decodes to
        // subject=Help.
        if (!opened.isEmpty()) {
            QCOMPARE(opened.first().scheme(), u"mailto"_qs);
            QCOMPARE(opened.first().query(QUrl::FullyDecoded), u"subject=Help"_qs);
        }
    }
};

QTEST_MAIN(TestHelpPage)
#include "tst_help_page.moc"
