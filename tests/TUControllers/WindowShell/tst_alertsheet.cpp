// The alert content record, the fixed texts and the alert sheet: what each content shows
// and what each first-button title does.

#include "DrawnTitle.h"
#include "ShellFixture.h"
#include "TestEnvironment.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/ShellPalette.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/AppConstants.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"

#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFrame>
#include <QTimer>
#include <QtTest>

// Registering AlertInfo as a metatype lets it serve as a QTest data column in sheetState_data and
// be fetched again with QFETCH.
Q_DECLARE_METATYPE(AlertInfo)

namespace {

// These palette colours are looked up once, and each named lookup is dereferenced, so every name
// used here has to resolve in ShellPalette before any slot runs.
const QColor kBlue = *ShellPalette::named(QStringLiteral("blue"));
const QColor kAppColor = *ShellPalette::named(QStringLiteral("appColor"));
const QColor kGrey = *ShellPalette::named(QStringLiteral("grey"));
const QColor kPlatformBlue = ShellPalette::platformBlue();

// Label colours are read from the WindowText palette role, the role the sheet's text colours are
// expected to arrive in.
QColor textColor(const QWidget* widget)
{
    return widget->palette().color(QPalette::WindowText);
}

// The second button drawn at a fixed size: the colour of its top edge and of its inside.
struct ButtonLook
{
    QColor edge;
    QColor inside;
};

// Resizes the real button to 120x36, so it keeps that size afterwards. Pixel (60,0) is the middle
// of the top row, where a border would be, and pixel (8,18) is near the left edge at half height,
// which is inside the border and clear of a centred title.
ButtonLook look(QPushButton* button)
{
    button->resize(120, 36);
    QImage image(button->size(), QImage::Format_ARGB32);
    // The image starts transparent, so any pixel the button does not paint stays transparent and
    // cannot match an opaque expected colour.
    image.fill(Qt::transparent);
    button->render(&image);
    return {image.pixelColor(60, 0), image.pixelColor(8, 18)};
}

// A screen that holds sheets and records when it is told that one closed.
class RecordingScreen : public QWidget, public ChildViewControllerDelegate
{
public:
    // An optional hook that runs after the count rises, so a slot can capture application state at
    // the exact moment the sheet calls its delegate.
    std::function<void()> onRemove;
    int removed = 0;
    void removeChildViewController() override
    {
        ++removed;
        if (onRemove)
            onRemove();
    }
};

// Every line logged so far (the day's file is named after the transmitter serial, which
// the sign-out clears, so all of them).
QString logText(const TestEnvironment& env)
{
    // Concatenates every Pel_DebugLog_* file in name order, so a line counts wherever it was
    // written, even if the sign-out changes which file the logger writes to.
    QString text;
    const QDir folder(env.appFolder());
    for (const QString& name : folder.entryList({QStringLiteral("Pel_DebugLog_*")}, QDir::Files, QDir::Name))
        text += QString::fromUtf8(TestEnvironment::readAll(folder.filePath(name)));
    return text;
}

// The application's request to end also ends every event loop started after it; a full
// run of the application loop clears that again for the tests that follow.
void clearRequestToEnd()
{
    // The exit is queued on a zero timer, so it reaches the loop that exec starts on the next
    // line, and exec returns at once.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

} // namespace

// Each slot runs between init and cleanup, on a freshly seeded catalogue, with a signed-in user
// and a shown 800x600 screen. That screen is both the parent and the delegate of every sheet
// opened through openSheet.
class TestAlertSheet : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    // Created in init and destroyed in cleanup, so one slot's sheets and removal count never reach
    // the next slot.
    RecordingScreen* m_screen = nullptr;

    // The content and the delegate are set before open(). Passing std::nullopt leaves dataInfo
    // empty, which is the no-content row of sheetState. Parenting the sheet to the screen lets
    // cleanup dispose of it along with the screen.
    TessalineCustomAlertView* openSheet(const std::optional<AlertInfo>& content)
    {
        auto* sheet = new TessalineCustomAlertView(m_screen);
        sheet->dataInfo = content;
        sheet->setDelegate(m_screen);
        sheet->open();
        return sheet;
    }

private slots:
    void init()
    {
        // Reseeded and signed in before every slot, because some slots sign out or remove
        // catalogue entries, and later slots must not inherit that.
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
        m_screen = new RecordingScreen;
        m_screen->resize(800, 600);
        m_screen->show();
    }

    void cleanup() { ShellFixture::destroy(m_screen); }

    // Checks which AlertInfo fields start empty and which ones the long constructor fills in for
    // itself.
    void recordDefaults()
    {
        const AlertInfo unset;
        QVERIFY(!unset.buttonColor && !unset.headerColor && !unset.headerPrimaryText && !unset.message);
        QVERIFY(!unset.isHeaderSecondaryHidden && !unset.isSecondaryButtonHidden && !unset.textAlignment);

        // No twelfth argument is given here, and the alignment still comes out as left. The
        // explicit false for the secondary-header flag is kept as a set value, while the nullopt
        // second-button flag stays empty.
        const AlertInfo built(std::nullopt, kBlue, QStringLiteral("H"), std::nullopt, QStringLiteral("A"),
                              std::nullopt, QStringLiteral("M"), std::nullopt, std::nullopt, false, std::nullopt);
        QCOMPARE(built.textAlignment, std::optional(AlertInfo::TextAlignment::left));
        QCOMPARE(built.isHeaderSecondaryHidden, std::optional(false));
        QVERIFY(!built.isSecondaryButtonHidden);
        // The alignment enum must keep its numbering; center has the value 2.
        QCOMPARE(int(AlertInfo::TextAlignment::center), 2);
    }

    void fixedTexts()
    {
        using D = AppConstants::Alerts::descriptions;
        // Both long descriptions hold exactly one blank line, which means two paragraphs each.
        QCOMPARE(D::help.count(QStringLiteral("\n\n")), 1);
        QCOMPARE(D::userGuide.count(QStringLiteral("\n\n")), 1);
        QVERIFY(D::help.startsWith(QStringLiteral("You have successfully sent a request for help.\n\nA Tessaline")));
        QVERIFY(D::userGuide.startsWith(QStringLiteral("You have successfully sent a request for a Tessaline Upgrade")));
        QCOMPARE(AppConstants::Alerts::subtitles::firmwareUpgradeFailed, QStringLiteral("Firmware Upgrade Failed"));
        QVERIFY(D::firmwareUpgradeFailed.endsWith(QLatin1Char('.')));
        // Every character of these fixed texts must be ASCII. The failure message prints the whole
        // text that broke the rule.
        for (const QString& text : {D::help, D::userGuide, D::resetPasswordEmail, D::emailNotRegistered,
                                    D::firmwareUpgradeFailed, AppConstants::Alerts::titles::contactEmail})
            for (QChar c : text)
                QVERIFY2(c.unicode() < 128, qPrintable(text));
    }

    void sheetState_data()
    {
        QTest::addColumn<bool>("hasContent");
        QTest::addColumn<AlertInfo>("content");
        QTest::addColumn<QColor>("titleColor");
        QTest::addColumn<QColor>("messageColor");
        QTest::addColumn<QColor>("headerBackground");
        QTest::addColumn<int>("headerHeight");
        QTest::addColumn<bool>("secondaryLineShown");
        QTest::addColumn<bool>("secondButtonShown");
        QTest::addColumn<bool>("secondButtonBordered");
        QTest::addColumn<QColor>("secondButtonBackground");

        // With no content at all, titles and the header fall back to platform blue and the message
        // falls back to appColor. The band is 100 tall, and the second button is hidden. Its edge
        // equals its inside, meaning no border.
        QTest::newRow("no content: fallbacks, tall band, one button")
            << false << AlertInfo() << kPlatformBlue << kAppColor << kPlatformBlue << 100 << true << false << false
            << kPlatformBlue;
        // A secondary header hidden with true halves the band to 50. A second-button flag that is
        // absent hides that button without a border.
        QTest::newRow("message sheet, secondary hidden: short band")
            << true
            << AlertInfo(kBlue, kBlue, QStringLiteral("Notification"), std::nullopt, QStringLiteral("Close"),
                         QStringLiteral("Close"), QStringLiteral("Text"), kAppColor, kGrey, true, std::nullopt)
            << kAppColor << kGrey << kBlue << 50 << false << false << false << kBlue;
        // An absent secondary-header flag behaves like a shown line and keeps the 100 band.
        QTest::newRow("secondary flag absent: tall band, line shown")
            << true
            << AlertInfo(kBlue, kBlue, QStringLiteral("Notification"), QStringLiteral("Email Sent"),
                         QStringLiteral("Close"), QStringLiteral("Close"), QStringLiteral("Text"), kAppColor, kGrey,
                         std::nullopt, std::nullopt)
            << kAppColor << kGrey << kBlue << 100 << true << false << false << kBlue;
        // A false second-button flag shows the button with a blue border drawn on the first colour
        // argument, here kAppColor.
        QTest::newRow("second button false: shown with border")
            << true
            << AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"), QString(), QStringLiteral("Yes"),
                         QStringLiteral("No"), QStringLiteral("Sure?"), kAppColor, kGrey, true, false,
                         AlertInfo::TextAlignment::center)
            << kAppColor << kGrey << kBlue << 50 << false << true << true << kAppColor;
        // A true flag hides the button, but the border still follows the explicit flag. look()
        // renders the hidden button, so its colours are checked anyway.
        QTest::newRow("second button true: hidden with border")
            << true
            << AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"), QString(), QStringLiteral(" Close "),
                         QString(), QStringLiteral("Low battery"), kAppColor, kGrey, true, true,
                         AlertInfo::TextAlignment::center)
            << kAppColor << kGrey << kBlue << 50 << false << false << true << kAppColor;
        // Colours that are absent fall back to platform blue and appColor. The explicit false
        // flags give a 100 band and a shown, bordered second button on platform blue.
        QTest::newRow("colours absent, texts given")
            << true
            << AlertInfo(std::nullopt, std::nullopt, QStringLiteral("H"), QStringLiteral("S"), QStringLiteral("A"),
                         QStringLiteral("B"), QStringLiteral("M"), std::nullopt, std::nullopt, false, false)
            << kPlatformBlue << kAppColor << kPlatformBlue << 100 << true << true << true << kPlatformBlue;
    }

    void sheetState()
    {
        QFETCH(bool, hasContent);
        QFETCH(AlertInfo, content);
        TessalineCustomAlertView* sheet = openSheet(hasContent ? std::optional(content) : std::nullopt);
        QVERIFY(sheet->isVisible());
        // The sheet is window-modal, so it blocks only the window it belongs to.
        QCOMPARE(sheet->windowModality(), Qt::WindowModal);

        QTEST(textColor(sheet->labelHeaderPrimary), "titleColor");
        QTEST(textColor(sheet->labelHeaderSecondary), "titleColor");
        QTEST(textColor(sheet->labelAlertText), "messageColor");
        // An unset header background becomes an invalid QColor, which matches none of the expected
        // colours.
        QTEST(TessalineExtensions::backgroundColor(sheet->viewTopHeader).value_or(QColor()), "headerBackground");
        // Both the stored constraint and the header's actual height must equal the row's value, so
        // a constraint that was set but never applied still fails.
        QTEST(sheet->headerViewHeightContraint(), "headerHeight");
        QTEST(sheet->viewTopHeader->height(), "headerHeight");
        QTEST(sheet->labelHeaderSecondary->isVisible(), "secondaryLineShown");
        QTEST(sheet->secondButton->isVisible(), "secondButtonShown");

        QFETCH(bool, secondButtonBordered);
        QFETCH(QColor, secondButtonBackground);
        const ButtonLook second = look(sheet->secondButton);
        QCOMPARE(second.inside, secondButtonBackground);
        // When bordered, the top edge must be kBlue. Otherwise the edge must equal the inside,
        // meaning no separate border is drawn.
        QCOMPARE(second.edge, secondButtonBordered ? kBlue : secondButtonBackground);

        // In the no-content row, content is a default AlertInfo, so every expected text here is an
        // empty string.
        QCOMPARE(sheet->labelHeaderPrimary->text(), content.headerPrimaryText.value_or(QString()));
        QCOMPARE(sheet->labelHeaderSecondary->text(), content.headerSecondaryText.value_or(QString()));
        QCOMPARE(sheet->firstButton->text(), content.firstButtonText.value_or(QString()));
        QCOMPARE(sheet->secondButton->text(), content.secondButtonText.value_or(QString()));
        QCOMPARE(sheet->labelAlertText->text(), content.message.value_or(QString()));
        // Whatever alignment was asked for, the message is left-aligned.
        QCOMPARE(sheet->labelAlertText->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    }

    void textsAreNeverMarkup()
    {
        const QString markup = QStringLiteral("<b>SN</b> <img src=x>");
        TessalineCustomAlertView* sheet =
            openSheet(AlertInfo(kBlue, kBlue, markup, markup, QStringLiteral("Close"), QString(), markup, kAppColor,
                                kGrey, std::nullopt, std::nullopt));
        // Each label must be in plain-text mode and show the tags literally, including the img
        // tag, rather than render them.
        for (QLabel* label : {sheet->labelHeaderPrimary, sheet->labelHeaderSecondary, sheet->labelAlertText}) {
            QCOMPARE(label->textFormat(), Qt::PlainText);
            QCOMPARE(label->text(), markup);
        }
    }

    // Button titles are shown as written: an "&" is a character, not a shortcut mark that
    // the button would swallow.
    void buttonTitlesAsWritten()
    {
        TessalineCustomAlertView* sheet =
            openSheet(AlertInfo(kBlue, kBlue, QStringLiteral("Notification"), QString(), QStringLiteral("Save & close"),
                                QStringLiteral("Q&&A"), QStringLiteral("?"), kAppColor, kGrey, true, false));
        // Qt normally draws "&&" as a single "&". Here the doubled ampersand must be drawn as two,
        // and the single one must stay visible.
        QCOMPARE(drawnTitle(sheet->firstButton), QStringLiteral("Save & close"));
        QCOMPARE(drawnTitle(sheet->secondButton), QStringLiteral("Q&&A"));
        QVERIFY(!titleMarksAShortcut(sheet->firstButton));
        QVERIFY(!titleMarksAShortcut(sheet->secondButton));
    }

    void secondButtonTitleReadsOnItsBackground()
    {
        // The close question colours its header text and its "No" button with the same
        // light colour; the title must still stand out from the button.
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"),
                                                              QString(), QStringLiteral("Yes"), QStringLiteral("No"),
                                                              QStringLiteral("Sure?"), kAppColor, kGrey, true, false));
        // The button's background equals the header text colour, kAppColor, which makes this the
        // hard case for contrast.
        QCOMPARE(look(sheet->secondButton).inside, kAppColor);
        QImage image(sheet->secondButton->size(), QImage::Format_ARGB32);
        sheet->secondButton->render(&image);
        // After look() the button is 120x36, so the 8-pixel margins leave a 104x20 area. A pixel
        // counts as title when its lightness differs from the background by more than 100 out of
        // 255.
        int titlePixels = 0;
        for (int y = 8; y < image.height() - 8; ++y)
            for (int x = 8; x < image.width() - 8; ++x)
                titlePixels += std::abs(image.pixelColor(x, y).lightness() - kAppColor.lightness()) > 100;
        QVERIFY2(titlePixels > 20, "the title of the second button is not visible");
    }

    void firstButton_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<bool>("upgradeRunning");
        QTest::addColumn<bool>("postsWelcome");
        QTest::addColumn<bool>("signsOut");
        QTest::addColumn<bool>("endsApplication");
        QTest::addColumn<bool>("dismissed");

        // Titles are matched exactly. " Close " with spaces posts ShowWelcomeScreen, while plain
        // "Close" does not.
        QTest::newRow("' Close ' goes back to the welcome pane") << " Close " << false << true << false << false << true;
        QTest::newRow("'Close' only closes") << "Close" << false << false << false << false << true;
        QTest::newRow("'Log out' signs out") << "Log out" << false << false << true << false << true;
        // The match is case-sensitive, so a lower-case "log out" only closes the sheet.
        QTest::newRow("'log out' differs in case: only closes") << "log out" << false << false << false << false << true;
        // "Yes" ends the application and leaves the sheet up. While an upgrade runs, the same
        // title only closes the sheet.
        QTest::newRow("'Yes' ends the application") << "Yes" << false << false << false << true << false;
        QTest::newRow("'Yes' during an upgrade only closes") << "Yes" << true << false << false << false << true;
        QTest::newRow("'Retry' only closes") << "Retry" << false << false << false << false << true;
        QTest::newRow("empty title only closes") << "" << false << false << false << false << true;
    }

    void firstButton()
    {
        QFETCH(QString, title);
        QFETCH(bool, upgradeRunning);
        // g_TxIsActive starts true so that a sign-out's reset to false can be seen. The upgrade
        // flag decides the "Yes" rows.
        g_upgradeInProgress = upgradeRunning;
        g_TxIsActive = true;
        g_isReturningFromUpgrade = true;
        ShellFixture::NotificationRecorder recorder({QStringLiteral("ShowWelcomeScreen")});
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kBlue, kBlue, QStringLiteral("Notification"), QString(),
                                                              title, QStringLiteral("No"), QStringLiteral("?"),
                                                              kAppColor, kGrey, true, false));
        // The QPointer becomes null if the sheet is deleted, so "dismissed" covers both deletion
        // and hiding.
        QPointer<TessalineCustomAlertView> alive(sheet);

        // A running event loop shows whether the application was asked to end, and how.
        QEventLoop loop;
        // The click is queued so that it runs inside the local loop. An application exit ends that
        // loop with code 0. Otherwise the 200 ms timer ends it with -1.
        QTimer::singleShot(0, sheet, [sheet] { sheet->firstButtonClicked(sheet->firstButton); });
        QTimer::singleShot(200, &loop, [&loop] { loop.exit(-1); });
        const int exitCode = loop.exec();

        QFETCH(bool, endsApplication);
        // The request to end is cleared before any comparison, so it is undone even when a
        // comparison below fails and leaves the slot early.
        if (endsApplication)
            clearRequestToEnd();
        QCOMPARE(exitCode, endsApplication ? 0 : -1);
        QTEST(recorder.posted.contains(QStringLiteral("ShowWelcomeScreen")), "postsWelcome");
        QFETCH(bool, signsOut);
        QCOMPARE(m_screen->removed, signsOut ? 1 : 0);
        // The transmitter flag drops only when the title signs the user out.
        QCOMPARE(g_TxIsActive, !signsOut);
        QFETCH(bool, dismissed);
        QCOMPARE(!alive || !alive->isVisible(), dismissed);
        g_upgradeInProgress = false;
    }

    void secondButtonOnlyCloses()
    {
        ShellFixture::NotificationRecorder recorder({QStringLiteral("ShowWelcomeScreen")});
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kBlue, kBlue, QStringLiteral("N"), QString(),
                                                              QStringLiteral(" Close "), QStringLiteral("Log out"),
                                                              QStringLiteral("?"), kAppColor, kGrey, true, false));
        // The second button only closes, even when titled "Log out": titles trigger actions only
        // on the first button.
        QTest::mouseClick(sheet->secondButton, Qt::LeftButton);
        QVERIFY(!sheet->isVisible());
        QVERIFY(recorder.posted.isEmpty());
        QCOMPARE(m_screen->removed, 0);
    }

    void keys_data()
    {
        QTest::addColumn<QString>("first");
        // focusedFirst is the text of the button that holds focus when the sheet opens.
        // escapeCloses tells whether Escape dismisses the sheet.
        QTest::addColumn<QString>("second");  // empty: hidden
        QTest::addColumn<QString>("focusedFirst");
        QTest::addColumn<bool>("escapeCloses");
        QTest::newRow("a message") << "Close" << "" << "Close" << true;
        // For " Close ", Escape must not close, because closing that sheet also goes back to the
        // welcome pane.
        QTest::newRow("back to the welcome pane") << " Close " << "" << " Close " << false;
        QTest::newRow("close the application?") << "Yes" << "No" << "No" << true;
        QTest::newRow("log out?") << "Log out" << "Cancel" << "Cancel" << true;
    }

    // The safe button has the focus and answers Return; Escape answers only where closing is
    // all it does. Neither ever confirms "Yes" or "Log out".
    void keys()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, focusedFirst);
        QFETCH(bool, escapeCloses);
        ShellFixture::NotificationRecorder recorder({QStringLiteral("ShowWelcomeScreen")});
        // Each key gets its own new sheet, so Escape and Return are each judged from the opening
        // state.
        for (const Qt::Key key : {Qt::Key_Escape, Qt::Key_Return}) {
            TessalineCustomAlertView* sheet =
                openSheet(AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"), QString(), first, second,
                                    QStringLiteral("?"), kAppColor, kGrey, true, second.isEmpty() ? std::optional<bool>() : false));
            QVERIFY(QTest::qWaitForWindowActive(sheet));
            auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
            QVERIFY(focused);
            QCOMPARE(focused->text(), focusedFirst);
            QTest::keyClick(sheet, key);
            // Return always closes, by answering the focused safe button. Escape closes only where
            // the row allows it.
            const bool closes = key == Qt::Key_Return || escapeCloses;
            QCOMPARE(sheet->isVisible(), !closes);
            // A sheet that Escape left open is dismissed here, so the Return pass finds only its
            // own sheet.
            if (sheet->isVisible())
                ShellFixture::dismissSheets(m_screen);
        }
        QCOMPARE(m_screen->removed, 0);
        QCOMPARE(g_TxIsActive, true);
        // Only the " Close " row posts, and only once: Return on the sheet that Escape left open.
        QCOMPARE(recorder.posted.size(), first == u" Close " ? 1 : 0);
    }

    // Tab moves between the buttons and the focused one shows a ring.
    void focusRing()
    {
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"), QString(),
                                                              QStringLiteral("Yes"), QStringLiteral("No"),
                                                              QStringLiteral("?"), kAppColor, kGrey, true, false));
        QVERIFY(QTest::qWaitForWindowActive(sheet));
        QVERIFY(sheet->secondButton->hasFocus());
        // The ring is judged by the middle pixel of the top row of the button's grabbed image.
        const auto edge = [](QPushButton* button) { return button->grab().toImage().pixelColor(button->width() / 2, 0); };
        QCOMPARE(edge(sheet->secondButton), TessalineExtensions::focusRingColor());
        QTest::keyClick(sheet, Qt::Key_Tab);
        QVERIFY(sheet->firstButton->hasFocus());
        QCOMPARE(edge(sheet->firstButton), TessalineExtensions::focusRingColor());
        // Once focus moves on, the second button's top edge must lose the ring colour.
        QVERIFY(edge(sheet->secondButton) != TessalineExtensions::focusRingColor());
    }

    // Sheets stay over their window when it becomes smaller.
    void staysInsideASmallerWindow()
    {
        // The screen is enlarged first so the sheet is placed for a large window. The shrink that
        // follows checks that the sheet's placement is redone.
        m_screen->resize(1600, 1000);
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"),
                                                              QString(), QStringLiteral("Close"), QString(),
                                                              QStringLiteral("?"), kAppColor, kGrey, true, {}));
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        m_screen->resize(700, 500);
        QVERIFY(m_screen->geometry().contains(sheet->geometry()));
    }

    void logOutOrder()
    {
        // Row 3 and the USB flag are set to non-default values, so their resets by the sign-out
        // can be seen.
        selectedRowFromLeftMenu = 3;
        g_TxIsPhysicallyConnectedToUsb = true;
        const QString line = QStringLiteral("DEV user signed out");
        // Lines are counted from a baseline, because the log folder keeps lines from earlier
        // slots.
        const int linesBefore = logText(m_env).count(line);
        int linesAtCall = -1;
        qint64 rowAtCall = -1;
        // Records the log count and the menu row at the moment the delegate is called, before the
        // sign-out continues.
        m_screen->onRemove = [&] {
            linesAtCall = logText(m_env).count(line);
            rowAtCall = selectedRowFromLeftMenu;
        };
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kAppColor, kBlue, QStringLiteral("Notification"),
                                                              QString(), QStringLiteral("Log out"),
                                                              QStringLiteral("Cancel"), QStringLiteral("Sure?"),
                                                              kAppColor, kGrey, true, false));
        QTest::mouseClick(sheet->firstButton, Qt::LeftButton);

        QCOMPARE(m_screen->removed, 1);
        // The delegate runs first, then the developer text is logged, then the state resets.
        QCOMPARE(linesAtCall, linesBefore);
        QCOMPARE(rowAtCall, 3);
        QCOMPARE(logText(m_env).count(line), linesBefore + 1);
        QCOMPARE(selectedRowFromLeftMenu, 0);
        QCOMPARE(g_TxIsPhysicallyConnectedToUsb, false);
        QCOMPARE(g_isReturningFromUpgrade, false);
    }

    void logOutWithoutCatalogueEntryLogsTheFallback()
    {
        // Removing code 7000003 from the catalogue makes the sign-out fall back to a "not
        // configured" log line. init reseeds the catalogue for the next slot.
        TuaMessage.removeIf([](const StructTuaMessage& e) { return e.messageCode == u"7000003"; });
        TessalineCustomAlertView* sheet = openSheet(AlertInfo(kAppColor, kBlue, QStringLiteral("N"), QString(),
                                                              QStringLiteral("Log out"), QStringLiteral("Cancel"),
                                                              QStringLiteral("?"), kAppColor, kGrey, true, false));
        sheet->firstButtonClicked(sheet->firstButton);
        QVERIFY(logText(m_env).contains(QStringLiteral("Code 7000003 is not configured")));
    }

    void goneDelegateIsNotCalled()
    {
        auto* other = new RecordingScreen;
        // The sheet is built here rather than through openSheet, because its delegate must be a
        // separate object that can be deleted while the parent screen lives on.
        auto* sheet = new TessalineCustomAlertView(m_screen);
        sheet->dataInfo = AlertInfo(kAppColor, kBlue, QStringLiteral("N"), QString(), QStringLiteral("Log out"),
                                    QStringLiteral("Cancel"), QStringLiteral("?"), kAppColor, kGrey, true, false);
        sheet->setDelegate(other);
        sheet->open();
        delete other;
        // After the delegate is deleted, the sheet reports no delegate, and a "Log out" click
        // still closes the sheet.
        QCOMPARE(sheet->delegate(), nullptr);
        sheet->firstButtonClicked(sheet->firstButton);
        QVERIFY(!sheet->isVisible());
    }
};

// Creates the application object and runs every private slot in order, with init and cleanup
// around each one.
QTEST_MAIN(TestAlertSheet)
#include "tst_alertsheet.moc"
