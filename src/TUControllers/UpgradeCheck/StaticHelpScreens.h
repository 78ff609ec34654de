#pragma once

// Three information sheets: where to find the transmitter's serial number, the sensor's
// insertion date and the sensor's serial number. Each holds only its text and a back button
// that closes it; they read no state and call nothing else.

#include <QDialog>
#include <QPointer>

class QPushButton;

class StaticHelpScreen : public QDialog
{
    Q_OBJECT
public:
    // The back button's title in the palette's "appColor".
    static void beautify(QPushButton* foo);
    // The window that holds the screen loses its maximise button, once the event loop runs.
    void hideZoomButton();

protected:
    StaticHelpScreen(const QString& title, const QStringList& paragraphs, QWidget* parent);
    QPushButton* makeBackButton();
};

class TesalineFindTxSerialViewController : public StaticHelpScreen
{
    Q_OBJECT
public:
    explicit TesalineFindTxSerialViewController(QWidget* parent = nullptr);
    QPointer<QPushButton> btBack;
    void backBtnClicked();
};

class TessalineInsertionDateViewController : public StaticHelpScreen
{
    Q_OBJECT
public:
    explicit TessalineInsertionDateViewController(QWidget* parent = nullptr);
    QPointer<QPushButton> backButton_InsertionViewController;
    void clickedBackButton();
};

class TesalineFindSensorSerialNumberViewController : public StaticHelpScreen
{
    Q_OBJECT
public:
    explicit TesalineFindSensorSerialNumberViewController(QWidget* parent = nullptr);
    QPointer<QPushButton> btBack;
    void backBtnFromFindSensorSerialClicked();
};
