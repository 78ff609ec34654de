#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/ReviewHistoryHelp/PageActions.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/AppConstants.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextCursor>
#include <QVBoxLayout>

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

QString counterText(int n)
{
    return QString::number(n) + QStringLiteral(" of 1000 Characters");
}

} // namespace

const QString TesalineHelpViewController::kNotSentMessage = QStringLiteral(
    "Your request could not be sent. Please check your internet connection and try again.");

QString TesalineHelpViewController::rawValue(selectedMenuType kind)
{
    switch (kind) {
    case selectedMenuType::SelectOption:
        return QStringLiteral("Select an option");
    case selectedMenuType::TroubleShooting:
        return QStringLiteral("Tessaline Upgrade Troubleshooting");
    case selectedMenuType::RequestCopy:
        return QStringLiteral("Requesting a paper copy of the Tessaline Upgrade User Guide");
    case selectedMenuType::Other:
        return QStringLiteral("Other");
    }
    return QString();
}

std::optional<TesalineHelpViewController::selectedMenuType> TesalineHelpViewController::menuType(const QString& title)
{
    for (selectedMenuType kind : {selectedMenuType::SelectOption, selectedMenuType::TroubleShooting,
                                  selectedMenuType::RequestCopy, selectedMenuType::Other})
        if (title == rawValue(kind))
            return kind;
    return std::nullopt;
}

TesalineHelpViewController::TesalineHelpViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("HelpViewController"));
    buildView();
    viewDidLoad();
}

void TesalineHelpViewController::buildView()
{
    auto* links = new QHBoxLayout;
    faqButton = new QPushButton(QStringLiteral("FAQ"), this);
    btpelUserGuide_viewDropDown = new QPushButton(QStringLiteral("Tessaline Upgrade User Guide"), this);
    emailLinkButton = new QPushButton(QStringLiteral("E-mail Customer Support"), this);
    emailLinkButton->setFlat(true);
    for (QPushButton* button : {faqButton.data(), btpelUserGuide_viewDropDown.data(), emailLinkButton.data()})
        links->addWidget(button);
    links->addStretch(1);

    helpDropDown = new QMenu(this);
    popupButton = new QPushButton(rawValue(selectedMenuType::SelectOption), this);
    popupButton->setObjectName(QStringLiteral("popupButton"));
    popupButton->setMenu(helpDropDown);
    const auto addItem = [this](selectedMenuType kind, void (TesalineHelpViewController::*action)()) {
        QAction* item = helpDropDown->addAction(rawValue(kind));
        connect(item, &QAction::triggered, this, action);
    };
    addItem(selectedMenuType::SelectOption, &TesalineHelpViewController::selectAnOptionClicked);
    addItem(selectedMenuType::TroubleShooting, &TesalineHelpViewController::TroubleShootingItemClicked);
    addItem(selectedMenuType::RequestCopy, &TesalineHelpViewController::RequestACopyItemClicked);
    addItem(selectedMenuType::Other, &TesalineHelpViewController::OtherItemClicked);
    // Wide enough for the longest request kind, with room for the menu arrow.
    int widest = 0;
    for (const QAction* item : helpDropDown->actions())
        widest = std::max(widest, popupButton->fontMetrics().horizontalAdvance(item->text()));
    popupButton->setMinimumWidth(widest + 48);

    viewEnterMessageTextView = new QWidget(this);
    troubleshootingTextView = new QPlainTextEdit(viewEnterMessageTextView);
    troubleshootingTextView->setObjectName(QStringLiteral("troubleshootingTextView"));
    troubleshootingTextView->setTabChangesFocus(true);
    textFieldPlaceholder = plainLabel(QStringLiteral("Type your message here."), troubleshootingTextView->viewport());
    textFieldPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    textFieldPlaceholder->move(8, 6);
    textFieldTextCount = plainLabel(QString(), viewEnterMessageTextView);
    auto* messageLayout = new QVBoxLayout(viewEnterMessageTextView);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->addWidget(troubleshootingTextView, 1);
    messageLayout->addWidget(textFieldTextCount, 0, Qt::AlignRight);
    connect(troubleshootingTextView, &QPlainTextEdit::textChanged, this, &TesalineHelpViewController::textDidChange);

    viewEnterAddress = new QWidget(this);
    auto* form = new QFormLayout(viewEnterAddress);
    const auto field = [this, form](const QString& label, const QString& placeholder) {
        auto* edit = new QLineEdit(viewEnterAddress);
        edit->setPlaceholderText(placeholder);
        form->addRow(plainLabel(label, viewEnterAddress), edit);
        return edit;
    };
    textFieldFirstName = field(QStringLiteral("First name"), QStringLiteral("First name"));
    textFieldLastName = field(QStringLiteral("Last name"), QStringLiteral("Last name"));
    textFieldAddress = field(QStringLiteral("Address"), QStringLiteral("Street address"));
    textFieldAddressDetail = field(QStringLiteral("Address detail"), QStringLiteral("Apartment, building (optional)"));
    textFieldSuite = field(QStringLiteral("Suite"), QStringLiteral("Suite (optional)"));
    textFieldCity = field(QStringLiteral("City"), QStringLiteral("City"));
    textFieldState = field(QStringLiteral("State"), QStringLiteral("State"));
    textFieldZip = field(QStringLiteral("Zip code"), QStringLiteral("Zip code"));

    btSend_viewTroubleshooting = new QPushButton(QStringLiteral("Send Request"), this);
    btSend_viewTroubleshooting->setObjectName(QStringLiteral("sendButton"));
    troubleShootSendButton = btSend_viewTroubleshooting;
    connect(btSend_viewTroubleshooting, &QPushButton::clicked, this, &TesalineHelpViewController::SendButtonClicked);
    btOk_ViewResult = new QPushButton(QStringLiteral("OK"), this);
    connect(btOk_ViewResult, &QPushButton::clicked, this, &TesalineHelpViewController::OKButtonFromResultClicked);
    connect(faqButton, &QPushButton::clicked, this, &TesalineHelpViewController::faqBtnClicked);
    connect(btpelUserGuide_viewDropDown, &QPushButton::clicked, this, &TesalineHelpViewController::userGuideBtnClicked);
    connect(emailLinkButton, &QPushButton::clicked, this, &TesalineHelpViewController::emailLinkClicked);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(btSend_viewTroubleshooting);
    buttons->addWidget(btOk_ViewResult);

    auto* layout = new QVBoxLayout(this);
    auto* title = plainLabel(QStringLiteral("Help"), this);
    QFont titleFont = title->font();
    titleFont.setPointSize(22);
    title->setFont(titleFont);
    layout->addWidget(title);
    layout->addLayout(links);
    layout->addWidget(plainLabel(QStringLiteral("How can we help?"), this));
    layout->addWidget(popupButton, 0, Qt::AlignLeft);
    layout->addWidget(viewEnterMessageTextView, 1);
    layout->addWidget(viewEnterAddress, 1);
    layout->addLayout(buttons);

    // Tab from the first name visits the last name, address, city, address detail, state,
    // suite and zip code, in this order.
    QWidget* chain[] = {textFieldFirstName, textFieldLastName, textFieldAddress, textFieldCity,
                        textFieldAddressDetail, textFieldState, textFieldSuite, textFieldZip};
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

void TesalineHelpViewController::viewDidLoad()
{
    PageActions::observeSerialPort(this);
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000008")))
        Logger::log(entry->messageDescription);
    if (g_authenticated) {
        callApiGetUserGuideLink();
        callApiGetFaqLink();
        callApiGetNeedHelpEmailAddress();
    }
    addViewAsPerSelection(false);
    // Until a message kind is chosen the message view is read-only, without placeholder
    // or counter.
    textFieldPlaceholder->hide();
    textFieldTextCount->hide();
    troubleshootingTextView->setReadOnly(true);
}

void TesalineHelpViewController::chooseKind(selectedMenuType kind)
{
    btSend_viewTroubleshooting->setText(QStringLiteral("Send Request"));
    if (kind == selectedMenuType::RequestCopy) {
        textFieldPlaceholder->hide();
        for (QLineEdit* field : {textFieldAddress.data(), textFieldAddressDetail.data(), textFieldSuite.data(),
                                 textFieldCity.data(), textFieldState.data(), textFieldZip.data()})
            field->clear();
        addViewAsPerSelection(true);
    } else {
        textFieldPlaceholder->show();
        m_settingText = true;
        troubleshootingTextView->clear();
        m_settingText = false;
        troubleshootingTextView->setReadOnly(false);
        textFieldTextCount->setText(counterText(0));
        textFieldTextCount->show();
        troubleShootSendButton->setEnabled(true);
        addViewAsPerSelection(false);
    }
    updateMenuTitle(rawValue(kind));
}

void TesalineHelpViewController::TroubleShootingItemClicked()
{
    chooseKind(selectedMenuType::TroubleShooting);
}

void TesalineHelpViewController::RequestACopyItemClicked()
{
    chooseKind(selectedMenuType::RequestCopy);
}

void TesalineHelpViewController::OtherItemClicked()
{
    chooseKind(selectedMenuType::Other);
}

void TesalineHelpViewController::selectAnOptionClicked()
{
    // Leaves the panels and what was typed as they are; Send then asks for a choice.
    updateMenuTitle(rawValue(selectedMenuType::SelectOption));
}

void TesalineHelpViewController::updateMenuTitle(const std::optional<QString>& title)
{
    popupButton->setText(title.value_or(QString()));
}

void TesalineHelpViewController::addViewAsPerSelection(bool isAddressView)
{
    viewEnterAddress->setVisible(isAddressView);
    viewEnterMessageTextView->setVisible(!isAddressView);
}

void TesalineHelpViewController::updatePlaceholderVisibility()
{
    textFieldPlaceholder->setVisible(troubleshootingTextView->toPlainText().isEmpty());
}

void TesalineHelpViewController::textDidChange()
{
    if (m_settingText)
        return;
    updatePlaceholderVisibility();
    const QString text = troubleshootingTextView->toPlainText();
    const QString kept = HelpRequestTexts::firstCharacters(text);
    if (kept.size() != text.size()) {
        m_settingText = true;
        troubleshootingTextView->setPlainText(kept);
        troubleshootingTextView->moveCursor(QTextCursor::End);
        m_settingText = false;
    }
    const int n = HelpRequestTexts::characterCount(kept);
    textFieldTextCount->setText(counterText(n));
    troubleShootSendButton->setEnabled(n <= HelpRequestTexts::kMessageLimit);
}

bool TesalineHelpViewController::isInternetConnected() const
{
    return g_internet;
}

void TesalineHelpViewController::showNotification(const QString& message)
{
    // Queued, so the sheet opens after the click has been handled.
    MainQueue::async(this, [this, message] {
        addAlertView(this, AppConstants::Alerts::titles::notification, std::nullopt, message, true);
    });
}

void TesalineHelpViewController::showCatalogueMessage(const QString& code)
{
    MainQueue::async(this, [this, code] { TessalineAlerts::showCatalogueMessage(this, code); });
}

void TesalineHelpViewController::faqBtnClicked()
{
    if (!isInternetConnected()) {
        showCatalogueMessage(QStringLiteral("5000025"));
        return;
    }
    if (!g_FaqLink || g_FaqLink->isEmpty())
        return;
    PageActions::openWebLink(*g_FaqLink);
}

void TesalineHelpViewController::userGuideBtnClicked()
{
    if (!isInternetConnected()) {
        showCatalogueMessage(QStringLiteral("5000025"));
        return;
    }
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000011")))
        Logger::log(entry->messageDescription);
    if (!g_UserGuideLink || g_UserGuideLink->isEmpty())
        return;
    PageActions::openWebLink(*g_UserGuideLink);
}

void TesalineHelpViewController::emailLinkClicked()
{
    // The mail link's address is the build's own setting, not the looked-up one.
    PageActions::openMailLink(Bundle::main().object(QStringLiteral("HELPEMAILADDR")).toString(),
                              QStringLiteral("Help"));
}

void TesalineHelpViewController::OKButtonFromResultClicked()
{
    PageActions::okClicked(this);
}

void TesalineHelpViewController::resetHelpView()
{
    updateMenuTitle(rawValue(selectedMenuType::SelectOption));
    addViewAsPerSelection(false);
    textFieldTextCount->hide();
    textFieldPlaceholder->hide();
    m_settingText = true;
    troubleshootingTextView->clear();
    m_settingText = false;
    troubleshootingTextView->setReadOnly(true);
}
