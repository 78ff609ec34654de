/*
 * Checks the three static help sheets built from storyboard scene identifiers. `sheets` opens each
 * one over a shown opener, clears its zoom button, checks the back button's title colour against
 * the palette's "appColor" and closes the sheet. `backReadable` shows each sheet under the default
 * palette and under a dark desktop palette, then measures the back title's contrast from a grab of
 * the button. The helpers at the top compute the WCAG 2 relative luminance and contrast ratio that
 * this measurement uses.
 */
#include "TestEnvironment.h"

#include "TUControllers/UpgradeCheck/StaticHelpScreens.h"
#include "TUExtensions/ShellPalette.h"
#include "platform/Storyboard.h"

#include <QPushButton>
#include <QtTest>

#include <cmath>

// The three help sheets: opened by their scene identifiers, back closes them, and two of them
// title their back button in the palette's "appColor"; every back button reads well on a light
// and on a dark desktop.

namespace {

double luminance(const QColor& colour)
{
    // Converts a gamma-encoded sRGB channel in 0..1 to linear light before the channels are
    // weighted; green weighs most.
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrast(const QColor& a, const QColor& b)
{
    // The ratio runs from 1 for equal colours up to 21 for white against black: (1 + 0.05) / (0 +
    // 0.05) = 21.
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The contrast of a button's title against its fill, as the button draws them: the fill is
// the most frequent colour where the title sits, the title its most distant colour there.
double titleContrast(QPushButton* button)
{
    // The grab is in device pixels, so the title rectangle, worked out in logical pixels, is
    // scaled by the image's pixel ratio in the loops below.
    const QImage image = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const qreal ratio = image.devicePixelRatio();
    const QSize text(button->fontMetrics().horizontalAdvance(button->text()), button->fontMetrics().height());
    // The title is assumed to be centred in the button and as wide as the font's advance for its
    // text.
    const QRect title(QPoint((button->width() - text.width()) / 2, (button->height() - text.height()) / 2), text);
    QHash<QRgb, int> counts;
    for (int y = int(title.top() * ratio); y < int(title.bottom() * ratio); ++y)
        for (int x = int(title.left() * ratio); x < int(title.right() * ratio); ++x)
            ++counts[image.pixel(x, y)];
    // Picks the colour counted most often in the title area as the fill; ties keep the colour
    // found first.
    QRgb fill = 0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        if (it.value() > counts.value(fill))
            fill = it.key();
    // Starts at 1.0, the ratio of a colour with itself, so a uniform area yields 1 and fails the
    // 4.5 threshold.
    double best = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        best = std::max(best, contrast(QColor(it.key()), QColor(fill)));
    return best;
}

QPalette darkDesktop()
{
    QPalette dark;
    // Only these six roles are set; every other role keeps the default-constructed palette's
    // colour.
    for (const auto& [role, colour] : {std::pair{QPalette::Window, QColor(0x20, 0x21, 0x24)},
                                       {QPalette::WindowText, QColor(0xE8, 0xEA, 0xED)},
                                       {QPalette::Base, QColor(0x17, 0x18, 0x1A)},
                                       {QPalette::Text, QColor(0xE8, 0xEA, 0xED)},
                                       {QPalette::Button, QColor(0x30, 0x31, 0x34)},
                                       {QPalette::ButtonText, QColor(0xE8, 0xEA, 0xED)}})
        dark.setColor(role, colour);
    return dark;
}

} // namespace

class TestStaticHelpScreens : public QObject
{
    Q_OBJECT
    TestEnvironment m_env;

private slots:
    void sheets_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("restyled");
        // The restyled column says whether the back title must equal appColor (true) or must
        // differ from it (false).
        QTest::newRow("transmitter serial") << "TesalineFindTxSerialViewController" << false;
        QTest::newRow("insertion date") << "TessalineInsertionDateViewController" << true;
        QTest::newRow("sensor serial") << "TesalineFindSensorSerialNumberViewController" << true;
    }
    void sheets()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, restyled);
        QWidget opener;
        opener.show();
        auto* sheet = qobject_cast<StaticHelpScreen*>(Storyboard::instantiate(identifier, &opener));
        QVERIFY(sheet);
        // The maximize hint is set before the sheet opens so the later check shows that
        // `hideZoomButton` cleared it.
        sheet->setWindowFlag(Qt::WindowMaximizeButtonHint, true);
        sheet->open();
        QTRY_VERIFY(sheet->isVisible());
        sheet->hideZoomButton();
        QTRY_VERIFY(!sheet->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
        // In Qt, changing a widget's window flags hides it, so this confirms the sheet is still
        // showing after the flag was cleared.
        QVERIFY(sheet->isVisible());
        auto* back = sheet->findChild<QPushButton*>();
        QVERIFY(back);
        const QColor appColor = *ShellPalette::named(QStringLiteral("appColor"));
        // Comparing the equality with `restyled` makes both directions strict.
        QCOMPARE(back->palette().color(QPalette::ButtonText) == appColor, restyled);
        back->click();
        // Clicking back must close the sheet and leave the opener shown.
        QVERIFY(!sheet->isVisible());
        QVERIFY(opener.isVisible());
    }

    void backReadable_data()
    {
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<bool>("dark");
        for (const char* identifier : {"TesalineFindTxSerialViewController", "TessalineInsertionDateViewController",
                                       "TesalineFindSensorSerialNumberViewController"}) {
            // Each identifier gets two rows, for example "TesalineFindTxSerialViewController
            // dark".
            QTest::addRow("%s light", identifier) << QString::fromLatin1(identifier) << false;
            QTest::addRow("%s dark", identifier) << QString::fromLatin1(identifier) << true;
        }
    }
    void backReadable()
    {
        QFETCH(QString, identifier);
        QFETCH(bool, dark);
        // The application palette is saved first, so the dark palette applies only to this row.
        const QPalette desktop = QApplication::palette();
        if (dark)
            QApplication::setPalette(darkDesktop());
        QWidget opener;
        opener.show();
        auto* sheet = Storyboard::instantiate(identifier, &opener);
        QVERIFY(sheet);
        sheet->show();
        QVERIFY(QTest::qWaitForWindowExposed(sheet));
        auto* back = sheet->findChild<QPushButton*>();
        QVERIFY(back);
        QCOMPARE(back->text(), u"Back"_qs);
        const double ratio = titleContrast(back);
        // The palette is restored before the verdict, because a failing `QVERIFY2` returns from
        // the function at once.
        QApplication::setPalette(desktop);
        // 4.5:1 is the WCAG AA minimum for normal-size text; a failure message reads like
        // "contrast 3.21:1".
        QVERIFY2(ratio >= 4.5, qPrintable(QStringLiteral("contrast %1:1").arg(ratio, 0, 'f', 2)));
    }
};

QTEST_MAIN(TestStaticHelpScreens)
#include "tst_static_help_screens.moc"
