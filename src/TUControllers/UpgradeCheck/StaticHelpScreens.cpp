/*
 * Builds three help dialogs on a shared base. The base constructor lays out a title and paragraphs
 * as wrapping plain-text labels in one vertical layout. Each subclass then adds a back button
 * through makeBackButton, wires it to a handler that only closes the dialog, and calls
 * hideZoomButton to drop the maximise button from the holding window. Two of the three also pass
 * that back button to beautify, after makeBackButton, to recolour it.
 */
#include "TUControllers/UpgradeCheck/StaticHelpScreens.h"

#include "TUControllers/UpgradeCheck/PlainLabel.h"

#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineExtensions.h"
#include "platform/MainQueue.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

StaticHelpScreen::StaticHelpScreen(const QString& title, const QStringList& paragraphs, QWidget* parent)
    : QDialog(parent)
{
    setWindowTitle(title);
    setMinimumWidth(480);
    auto* layout = new QVBoxLayout(this);
    // The title is both the window title and a 20-point first label; the paragraphs follow in
    // their given order at 14 points.
    layout->addWidget(plainLabel(title, 20, this));
    for (const QString& paragraph : paragraphs)
        layout->addWidget(plainLabel(paragraph, 14, this));
}

QPushButton* StaticHelpScreen::makeBackButton()
{
    auto* back = new QPushButton(QStringLiteral("Back"), this);
    // Its own light fill and blue title: readable whatever the desktop's theme.
    TessalineExtensions::styleSecondButton(back);
    // As the default button, Back is the one Return presses in the dialog.
    back->setDefault(true);
    // layout() is the QVBoxLayout made in the constructor, so Back lands below every paragraph.
    layout()->addWidget(back);
    return back;
}

void StaticHelpScreen::beautify(QPushButton* foo)
{
    const std::optional<QColor> colour = ShellPalette::named(QStringLiteral("appColor"));
    // Without an "appColor" palette entry the button keeps the look makeBackButton gave it.
    if (!colour)
        return;
    // The light title goes on the blue fill: on the light fill it would not be seen.
    TessalineExtensions::styleMainButton(foo);
    TessalineExtensions::setTextColor(foo, *colour);
    // The rule is appended, so earlier rules in the sheet stay; it colours only an enabled button,
    // with the colour written as colour->name(), such as "#rrggbb".
    foo->setStyleSheet(foo->styleSheet() + QStringLiteral("\nQPushButton:enabled { color: %1; }").arg(colour->name()));
}

void StaticHelpScreen::hideZoomButton()
{
    // Deferred: window() is looked up when the queued call runs, not during construction.
    MainQueue::async(this, [this] {
        QWidget* holder = window();
        // Returns with nothing changed when there is no window or its maximise button is already
        // off, so the window is not shown again needlessly.
        if (!holder || !holder->windowFlags().testFlag(Qt::WindowMaximizeButtonHint))
            return;
        // Visibility is read before the flag change, which would otherwise report the window as
        // hidden.
        const bool shown = holder->isVisible();
        holder->setWindowFlag(Qt::WindowMaximizeButtonHint, false);
        if (shown)
            holder->show();  // a change of window flags hides the window
    });
}

TesalineFindTxSerialViewController::TesalineFindTxSerialViewController(QWidget* parent)
    : StaticHelpScreen(QStringLiteral("Find the Transmitter Serial Number"),
                       {QStringLiteral("The serial number is printed on the back of the transmitter, next to SN."),
                        QStringLiteral("It is also shown in the Tessaline app under Settings, Transmitter.")},
                       parent)
{
    // This screen does not call beautify, so its Back keeps makeBackButton's light style.
    btBack = makeBackButton();
    connect(btBack, &QPushButton::clicked, this, [this] { backBtnClicked(); });
    hideZoomButton();
}

void TesalineFindTxSerialViewController::backBtnClicked()
{
    // close() hides the dialog; it is deleted only if whoever opened it set WA_DeleteOnClose.
    close();
}

TessalineInsertionDateViewController::TessalineInsertionDateViewController(QWidget* parent)
    : StaticHelpScreen(QStringLiteral("Find the Sensor Insertion Date"),
                       {QStringLiteral("The insertion date is shown in the Tessaline app under Settings, Sensor."),
                        QStringLiteral("It is the day the current sensor was inserted.")},
                       parent)
{
    backButton_InsertionViewController = makeBackButton();
    connect(backButton_InsertionViewController, &QPushButton::clicked, this, [this] { clickedBackButton(); });
    beautify(backButton_InsertionViewController);
    hideZoomButton();
}

void TessalineInsertionDateViewController::clickedBackButton()
{
    close();
}

TesalineFindSensorSerialNumberViewController::TesalineFindSensorSerialNumberViewController(QWidget* parent)
    : StaticHelpScreen(QStringLiteral("Find the Sensor Serial Number"),
                       {QStringLiteral("The sensor serial number is printed on the sensor's package label."),
                        QStringLiteral("It is also shown in the Tessaline app under Settings, Sensor.")},
                       parent)
{
    btBack = makeBackButton();
    connect(btBack, &QPushButton::clicked, this, [this] { backBtnFromFindSensorSerialClicked(); });
    beautify(btBack);
    hideZoomButton();
}

void TesalineFindSensorSerialNumberViewController::backBtnFromFindSensorSerialClicked()
{
    close();
}
