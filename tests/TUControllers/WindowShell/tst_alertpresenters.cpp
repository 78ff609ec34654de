// The presenters: the sheet each one makes, whom it makes the delegate, and when it shows.

#include "ShellFixture.h"
#include "TestEnvironment.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUProtocolClasses/ChildViewControllerDelegate.h"

#include <QMessageBox>
#include <QtTest>

namespace {

// Palette colours looked up by name; content compares each sheet's colours to these.
const std::optional<QColor> kBlue = ShellPalette::named(QStringLiteral("blue"));
const std::optional<QColor> kAppColor = ShellPalette::named(QStringLiteral("appColor"));
const std::optional<QColor> kGrey = ShellPalette::named(QStringLiteral("grey"));

// A screen that does not take the delegate role, used to check that the sheet's delegate stays
// null.
class PlainScreen : public QWidget
{
};

// Counts removeChildViewController calls, so tests can prove that closing a sheet never calls back
// into the screen.
class DelegateScreen : public QWidget, public ChildViewControllerDelegate
{
public:
    int removed = 0;
    void removeChildViewController() override { ++removed; }
};

// One value per presenter function, so data-driven tests can pick the presenter per row;
// Q_DECLARE_METATYPE below registers it as a column type.
enum class Presenter { alert, logout, goToWelcome, retry };

// Every presenter gets the same header and body, which content checks for every row. logout and
// goToWelcome get explicit titles, centre alignment and the app colour, while alert and retry keep
// their own defaults.
void present(Presenter presenter, QWidget* screen)
{
    const QString header = QStringLiteral("Notification");
    const QString message = QStringLiteral("Body");
    switch (presenter) {
    case Presenter::alert:
        addAlertView(screen, header, std::nullopt, message, true);
        break;
    case Presenter::retry:
        addAlertViewRetry(screen, header, std::nullopt, message, std::nullopt);
        break;
    case Presenter::logout:
        addLogoutAlertView(screen, header, QString(), message, true, false, AlertInfo::TextAlignment::center,
                           QStringLiteral("Log out"), QStringLiteral("Cancel"), kAppColor);
        break;
    case Presenter::goToWelcome:
        addGoToWelcomeView(screen, header, QString(), message, true, true, AlertInfo::TextAlignment::center,
                           QStringLiteral(" Close "), QString(), kAppColor);
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Presenter)

class TestAlertPresenters : public QObject
{
    Q_OBJECT

    TestEnvironment m_env;
    // Created and shown in init and deleted in cleanup, so each test starts with no sheets over
    // it.
    DelegateScreen* m_screen = nullptr;

    // Returns null when there are no sheets or more than one, so a duplicate sheet fails a test
    // just like a missing one.
    TessalineCustomAlertView* onlySheet(const QWidget* screen)
    {
        const QList<TessalineCustomAlertView*> sheets = ShellFixture::openSheets(screen);
        return sheets.size() == 1 ? sheets.first() : nullptr;
    }

private slots:
    void init()
    {
        ShellFixture::seedCatalogue();
        ShellFixture::signIn();
        m_screen = new DelegateScreen;
        m_screen->resize(800, 600);
        m_screen->show();
    }

    // Flushing deferred deletes removes sheets queued for deletion along with the screen.
    void cleanup() { ShellFixture::destroy(m_screen); }

    void content_data()
    {
        QTest::addColumn<Presenter>("presenter");
        QTest::addColumn<QString>("firstTitle");
        QTest::addColumn<QString>("secondTitle");
        QTest::addColumn<std::optional<QColor>>("buttonColor");
        QTest::addColumn<std::optional<bool>>("secondaryHidden");
        QTest::addColumn<std::optional<bool>>("secondButtonHidden");
        QTest::addColumn<std::optional<AlertInfo::TextAlignment>>("alignment");
        QTest::addColumn<bool>("becomesDelegate");

        using A = AlertInfo::TextAlignment;
        QTest::newRow("message") << Presenter::alert << "Close" << "Close" << kBlue << std::optional(true)
                                 << std::optional<bool>() << std::optional(A::left) << false;
        QTest::newRow("retry") << Presenter::retry << "Retry" << "Retry" << kBlue << std::optional<bool>()
                               << std::optional<bool>() << std::optional(A::left) << false;
        QTest::newRow("sign-out question") << Presenter::logout << "Log out" << "Cancel" << kAppColor
                                           << std::optional(true) << std::optional(false) << std::optional(A::center)
                                           << true;
        QTest::newRow("go to welcome") << Presenter::goToWelcome << " Close " << "" << kAppColor << std::optional(true)
                                       << std::optional(true) << std::optional(A::center) << true;
    }

    void content()
    {
        QFETCH(Presenter, presenter);
        present(presenter, m_screen);
        TessalineCustomAlertView* sheet = onlySheet(m_screen);
        QVERIFY(sheet);
        QVERIFY(sheet->dataInfo);
        const AlertInfo& info = *sheet->dataInfo;
        // Header, text and message colours are the same for every presenter.
        QCOMPARE(info.headerColor, kBlue);
        QCOMPARE(info.textColor, kAppColor);
        QCOMPARE(info.textColorMessage, kGrey);
        QCOMPARE(info.headerPrimaryText, std::optional(QStringLiteral("Notification")));
        QCOMPARE(info.message, std::optional(QStringLiteral("Body")));
        QTEST(info.firstButtonText.value_or(QStringLiteral("<none>")), "firstTitle");
        QTEST(info.secondButtonText.value_or(QStringLiteral("<none>")), "secondTitle");
        QTEST(info.buttonColor, "buttonColor");
        QTEST(info.isHeaderSecondaryHidden, "secondaryHidden");
        QTEST(info.isSecondaryButtonHidden, "secondButtonHidden");
        QTEST(info.textAlignment, "alignment");
        QFETCH(bool, becomesDelegate);
        // The delegate is the screen only for the rows that say so, and null otherwise.
        QCOMPARE(sheet->delegate(), becomesDelegate ? static_cast<ChildViewControllerDelegate*>(m_screen) : nullptr);
        QCOMPARE(sheet->firstButton->text(), info.firstButtonText.value_or(QString()));
        // The label's horizontal alignment is left in every row, whatever textAlignment holds.
        QCOMPARE(sheet->labelAlertText->alignment() & Qt::AlignHorizontal_Mask, Qt::AlignLeft);
    }

    void screenWithoutDelegateRole()
    {
        PlainScreen screen;
        screen.show();
        // Even the sign-out question, which makes a DelegateScreen its delegate, leaves the
        // delegate null on a plain screen.
        addLogoutAlertView(&screen, QStringLiteral("Notification"), QString(), QStringLiteral("Sure?"), true, false);
        TessalineCustomAlertView* sheet = onlySheet(&screen);
        QVERIFY(sheet);
        QCOMPARE(sheet->delegate(), nullptr);
    }

    void showsOnlyWhileInWindow_data()
    {
        QTest::addColumn<Presenter>("presenter");
        QTest::addColumn<bool>("shownOffWindow");
        // The message and go-to-welcome sheets appear over a screen that has no parent and was
        // never shown. The sign-out question creates no sheet at all there.
        QTest::newRow("message") << Presenter::alert << true;
        QTest::newRow("go to welcome") << Presenter::goToWelcome << true;
        QTest::newRow("sign-out question") << Presenter::logout << false;
    }

    void showsOnlyWhileInWindow()
    {
        QFETCH(Presenter, presenter);
        QFETCH(bool, shownOffWindow);
        // A screen that has left its window: no parent, never shown.
        PlainScreen offWindow;
        present(presenter, &offWindow);
        QCOMPARE(onlySheet(&offWindow) != nullptr, shownOffWindow);
        if (!shownOffWindow)
            QVERIFY(offWindow.findChildren<TessalineCustomAlertView*>().isEmpty());
        // The same call on the screen on display asks.
        present(presenter, m_screen);
        QVERIFY(onlySheet(m_screen));
    }

    // A screen hidden inside a window on display (itself, or a pane that holds it) is not on
    // display: only the screen that is asks.
    void hiddenScreenInVisibleWindow_data()
    {
        QTest::addColumn<bool>("hideThePane");
        QTest::newRow("the screen hidden") << false;
        QTest::newRow("the pane holding it hidden") << true;
    }

    void hiddenScreenInVisibleWindow()
    {
        QFETCH(bool, hideThePane);
        auto* pane = new QWidget(m_screen);
        auto* hidden = new PlainScreen;
        hidden->setParent(pane);
        pane->show();
        hidden->show();
        QVERIFY(hidden->window()->isVisible());
        (hideThePane ? static_cast<QWidget*>(pane) : hidden)->hide();
        QVERIFY(!TessalineAlerts::isInWindow(hidden));

        present(Presenter::logout, hidden);
        // A screen that is not in its window gets no sheet, and none lands on the window's own
        // screen either.
        QVERIFY(ShellFixture::openSheets(hidden).isEmpty());
        QVERIFY(hidden->findChildren<TessalineCustomAlertView*>().isEmpty());
        QVERIFY(ShellFixture::openSheets(m_screen).isEmpty());

        (hideThePane ? static_cast<QWidget*>(pane) : hidden)->show();
        QVERIFY(TessalineAlerts::isInWindow(hidden));
        // Once shown again, the same call yields exactly one sheet over the hidden screen.
        present(Presenter::logout, hidden);
        QVERIFY(onlySheet(hidden));
    }

    void defaultTitlesBothOnlyClose()
    {
        ShellFixture::NotificationRecorder recorder({QStringLiteral("ShowWelcomeScreen")});
        // Runs once per button. Each pass expects exactly one open sheet, so the sheet from the
        // previous pass must be gone.
        for (int button = 0; button < 2; ++button) {
            addLogoutAlertView(m_screen, QStringLiteral("Notification"), QString(), QStringLiteral("?"), true, false);
            TessalineCustomAlertView* sheet = onlySheet(m_screen);
            QVERIFY(sheet);
            QCOMPARE(sheet->firstButton->text(), QStringLiteral("Close"));
            QCOMPARE(sheet->secondButton->text(), QStringLiteral("Close"));
            QVERIFY(sheet->secondButton->isVisible());
            QTest::mouseClick(button == 0 ? sheet->firstButton : sheet->secondButton, Qt::LeftButton);
            QVERIFY(!sheet->isVisible());
        }
        // Closing with either default Close button neither posts ShowWelcomeScreen nor calls the
        // delegate.
        QVERIFY(recorder.posted.isEmpty());
        QCOMPARE(m_screen->removed, 0);
    }

    void goToWelcomeCloseDoesNotCallTheDelegate()
    {
        ShellFixture::NotificationRecorder recorder({QStringLiteral("ShowWelcomeScreen")});
        present(Presenter::goToWelcome, m_screen);
        TessalineCustomAlertView* sheet = onlySheet(m_screen);
        QVERIFY(sheet);
        QVERIFY(!sheet->secondButton->isVisible());
        QTest::mouseClick(sheet->firstButton, Qt::LeftButton);
        // The go-to-welcome Close button posts ShowWelcomeScreen exactly once and still leaves the
        // delegate uncalled.
        QCOMPARE(recorder.posted, QStringList{QStringLiteral("ShowWelcomeScreen")});
        QCOMPARE(m_screen->removed, 0);
        QVERIFY(!sheet->isVisible());
    }

    void catalogueMessage_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("logged");
        // A known code shows its user text and logs its developer text. An unknown code falls back
        // to the "100" entry, with CCCC replaced by the code, so 5000999 reads "(5000999)". A
        // leading J is kept, so "J5000025" is treated as unknown.
        QTest::newRow("known code") << "5000025" << "Please check your internet connection and try again."
                                    << "DEV offline";
        QTest::newRow("unknown code falls back") << "5000999"
                                                 << "This error message code (5000999) is not configured. Please "
                                                    "contact Customer Care."
                                                 << "Code 5000999 is not configured";
        QTest::newRow("no J stripping") << "J5000025"
                                        << "This error message code (J5000025) is not configured. Please contact "
                                           "Customer Care."
                                        << "Code J5000025 is not configured";
    }

    void catalogueMessage()
    {
        QFETCH(QString, code);
        QVERIFY(TessalineAlerts::showCatalogueMessage(m_screen, code));
        TessalineCustomAlertView* sheet = onlySheet(m_screen);
        QVERIFY(sheet);
        QTEST(sheet->labelAlertText->text(), "shown");
        QCOMPARE(sheet->labelHeaderPrimary->text(), QStringLiteral("Notification"));
        QVERIFY(!sheet->labelHeaderSecondary->isVisible());
        QFETCH(QString, logged);
        // The log file must exist for the developer text to be searched in it.
        const std::optional<QUrl> log = Logger::logFile();
        QVERIFY(log);
        QVERIFY(TestEnvironment::readAll(log->toLocalFile()).contains(logged.toUtf8()));
    }

    void closeAndGoToWelcomeAlert_data()
    {
        QTest::addColumn<bool>("byCloseButton");
        QTest::newRow("Close button") << true;
        QTest::newRow("closed otherwise") << false;
    }

    void closeAndGoToWelcomeAlert()
    {
        QFETCH(bool, byCloseButton);
        std::optional<bool> result;
        // The callback receives true only when the Close button ends the box, and false when the
        // box is rejected any other way.
        showAlertCloseAndGoToWelcomeView(m_screen, QStringLiteral("key"), QStringLiteral("Header"),
                                         QStringLiteral("<b>Body</b>"), [&result](bool ok) { result = ok; });
        auto* box = m_screen->findChild<QMessageBox*>();
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QCOMPARE(box->icon(), QMessageBox::Warning);
        // Both the main and the informative text are plain, so "<b>Body</b>" is shown literally.
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), QStringLiteral("Header"));
        QCOMPARE(box->informativeText(), QStringLiteral("<b>Body</b>"));
        auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        QVERIFY(informative);
        QCOMPARE(informative->textFormat(), Qt::PlainText);
        QCOMPARE(box->buttons().size(), 1);
        QCOMPARE(box->buttons().first()->text(), QStringLiteral("Close"));
        if (byCloseButton)
            QTest::mouseClick(box->buttons().first(), Qt::LeftButton);
        else
            box->done(QMessageBox::Rejected);
        QCOMPARE(result, std::optional(byCloseButton));
        // This path uses a QMessageBox, and no sheet is left open over the screen.
        QVERIFY(ShellFixture::openSheets(m_screen).isEmpty());
    }
};

// QTEST_MAIN creates the application object the widgets need and runs every private slot of the
// test class.
QTEST_MAIN(TestAlertPresenters)
#include "tst_alertpresenters.moc"
