#pragma once

// The help page: the FAQ and user-guide links, the mail link to support, and three support
// requests (a troubleshooting message, a paper copy of the user guide, any other message)
// sent as e-mails through the cloud's relay.

#include "TUHelpers/EmailRelay.h"
#include "TUControllers/ReviewHistoryHelp/HelpRequestTexts.h"

#include <QPointer>
#include <QWidget>

class QAbstractScrollArea;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;

class TesalineHelpViewController : public QWidget
{
    Q_OBJECT
public:
    // The request kinds; the raw values are the titles of the menu's items.
    enum class selectedMenuType { SelectOption, TroubleShooting, RequestCopy, Other };
    static QString rawValue(selectedMenuType kind);
    static std::optional<selectedMenuType> menuType(const QString& title);

    explicit TesalineHelpViewController(QWidget* parent = nullptr);

    QPointer<QPushButton> btOk_ViewResult;
    // Panels and controls of the page that nothing shows or reads: built hidden.
    QPointer<QWidget> viewHelp;
    QPointer<QWidget> viewUnaunthicated;
    QPointer<QPushButton> btOk_ViewHelpBrowser;
    QPointer<QPushButton> btSend_viewOther;
    QPointer<QPushButton> otherSendButton;
    QPointer<QLabel> characterCountOtherTextField;
    QPointer<QLabel> characterCountTroubleshootingTextField;
    // The one message view serves both message kinds; it scrolls by itself.
    QPointer<QAbstractScrollArea> messageScrollViewFromTroubleshoot;
    QPointer<QAbstractScrollArea> messageScrollViewFromOther;
    void okBtnFromHelpUnaunthicatedViewClicked();
    void helpBackBtnClicked();
    void textDidBeginEditing();
    // The address fields' look: a light grey line under the field, blue while it has the focus.
    static void addBottomLine(QLineEdit* reference);
    QPointer<QPushButton> btSend_viewTroubleshooting;
    QPointer<QPushButton> troubleShootSendButton;  // the same button: the 1,000-character rule
    QPointer<QPushButton> btpelUserGuide_viewDropDown;
    QPointer<QPushButton> faqButton;
    QPointer<QPushButton> emailLinkButton;
    // Where the transmitter serial number, the sensor insertion date and the sensor serial
    // number are found: each opens its help sheet over the page.
    QList<QPointer<QPushButton>> whereToFindButtons;
    QPointer<QPushButton> popupButton;
    QPointer<QMenu> helpDropDown;
    QPointer<QPlainTextEdit> troubleshootingTextView;
    QPointer<QWidget> viewEnterMessageTextView;
    QPointer<QWidget> viewEnterAddress;
    QPointer<QLabel> textFieldTextCount;
    QPointer<QLabel> textFieldPlaceholder;
    QPointer<QLineEdit> textFieldFirstName;
    QPointer<QLineEdit> textFieldLastName;
    QPointer<QLineEdit> textFieldAddress;
    QPointer<QLineEdit> textFieldAddressDetail;
    QPointer<QLineEdit> textFieldSuite;
    QPointer<QLineEdit> textFieldCity;
    QPointer<QLineEdit> textFieldState;
    QPointer<QLineEdit> textFieldZip;

    // Menu items (the sender's title becomes the pop-up's title).
    void TroubleShootingItemClicked();
    void RequestACopyItemClicked();
    void OtherItemClicked();
    void selectAnOptionClicked();
    void updateMenuTitle(const std::optional<QString>& title);
    void addViewAsPerSelection(bool isAddressView);

    void faqBtnClicked();
    void userGuideBtnClicked();
    void emailLinkClicked();
    void OKButtonFromResultClicked();
    void resetHelpView();
    bool isInternetConnected() const;
    void updatePlaceholderVisibility();

    // Requests (TesalineHelpViewController+Requests.cpp).
    void SendButtonClicked();
    void sendTroubleShootingMessage();
    void sendRequestACopyDetails();
    void sentOtherMessage();
    void sendEmail(const HelpRequestTexts::Email& email, std::optional<EmailMessage::Attachment> attachment);
    void showAlerts();

    // Named-configuration lookups (TesalineHelpViewController+Lookups.cpp).
    void callApiGetUserGuideLink();
    void callApiGetFaqLink();
    void callApiGetNeedHelpEmailAddress();

    // Shown when no support address is known to send a request to; what the user wrote stays.
    static const QString kNoRecipientMessage;

private:
    void buildView();
    void buildHiddenPanels();
    void viewDidLoad();
    void textDidChange();
    void chooseKind(selectedMenuType kind);
    void showNotification(const QString& message);
    // A link the desktop could not open: say so and show its address to copy.
    void showNotOpened(const QString& what, const QString& address);
    void showCatalogueMessage(const QString& code);
    QLayout* buildWhereToFind();
    HelpRequestTexts::ShipTo shipTo() const;
    // The troubleshooting and other messages: the same checks, their own subject.
    using MessageComposer = HelpRequestTexts::Email (*)(const QString&, const QString&, const QString&);
    void sendMessage(MessageComposer compose);
    // Emptying or filling the message view from code is not a change by the user.
    bool m_settingText = false;
};
