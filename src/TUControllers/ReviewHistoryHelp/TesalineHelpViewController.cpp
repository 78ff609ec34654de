/*
 * Builds the help page as one widget: a row of FAQ, user-guide and mail buttons, a pop-up menu of
 * request kinds, and below it two panels, a message editor and an address form, only one of which
 * is visible at a time. The constructor builds the visible controls first and then the hidden
 * ones, which read the message editor, and then runs viewDidLoad, which starts the link and
 * address lookups only when signed in and leaves the editor read-only. Each menu choice goes
 * through chooseKind, which swaps the panels, resets the editor and retitles the pop-up. Typing
 * goes through textDidChange, which trims the text, updates the counter and enables Send. The
 * m_settingText flag is set around the editor changes made from code, so textDidChange does not
 * treat them as typing.
 */
#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/ReviewHistoryHelp/PageActions.h"
#include "TUExtensions/SheetQueue.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUExtensions/ViewLayer.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/Bundle.h"
#include "platform/MainQueue.h"
#include "platform/Storyboard.h"

#include <QDialog>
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

// Creates a wrapping label in the shell font. The default size is 10.5 points at normal weight.
QLabel* plainLabel(const QString& text, QWidget* parent, qreal pointSize = 10.5,
                   QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text, parent);
    // Plain text, so a title or a message containing markup characters is shown literally and not
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setFont(ShellPalette::font(pointSize, weight));
    return label;
}

void setTextColor(QWidget* widget, const QColor& color)
{
    // Sets both roles: WindowText colours labels and Text colours editors, so the same helper
    // serves the title labels and the message editor.
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget->setPalette(palette);
}

QColor named(const char* name, const QColor& fallback)
{
    // Falls back to the given colour when the palette has no colour under that name.
    return ShellPalette::named(QString::fromLatin1(name)).value_or(fallback);
}

// The address form's fields: a light line under each instead of a box.
const QString kUnderlinedField = QStringLiteral(
    "QLineEdit { border: none; border-bottom: 1px solid %1; background: transparent; padding: 4px 2px; }"
    "QLineEdit:focus { border-bottom: 2px solid %2; }");

QString counterText(int n)
{
    // For example, counterText(12) gives "12 of 1000 Characters". The figure in the text is fixed
    // and does not follow HelpRequestTexts::kMessageLimit.
    return QString::number(n) + QStringLiteral(" of 1000 Characters");
}

} // namespace

const QString TesalineHelpViewController::kNoRecipientMessage = QStringLiteral(
    "Your request could not be sent: the Customer Support address is not known yet. Please try again in a "
    "moment.");

QString TesalineHelpViewController::rawValue(selectedMenuType kind)
{
    // Each string here is both the menu item's text and the pop-up button's title, and menuType
    // matches titles against these strings.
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
    // Reached only for a value outside the four enumerators. It gives an empty title.
    return QString();
}

std::optional<TesalineHelpViewController::selectedMenuType> TesalineHelpViewController::menuType(const QString& title)
{
    // A linear search over the four kinds. A title that is not exactly one of the raw values,
    // including an empty one, gives nullopt.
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
    // buildView must run first: buildHiddenPanels reads troubleshootingTextView, which buildView
    // creates, and viewDidLoad hides and locks widgets that buildView made.
    buildView();
    buildHiddenPanels();
    viewDidLoad();
}

void TesalineHelpViewController::buildHiddenPanels()
{
    // The lambda returns the control with its own type, so one helper can fill QWidget,
    // QPushButton and QLabel pointers.
    const auto hidden = [this](auto* control, const QString& name) {
        control->setObjectName(name);
        control->hide();
        return control;
    };
    viewHelp = hidden(new QWidget(this), QStringLiteral("viewHelp"));
    viewUnaunthicated = hidden(new QWidget(this), QStringLiteral("viewUnaunthicated"));
    // This is the only hidden control connected to a handler. The others are created and named,
    // and nothing here connects them.
    auto* okSignedOut = new QPushButton(QStringLiteral("OK"), viewUnaunthicated);
    connect(okSignedOut, &QPushButton::clicked, this, &TesalineHelpViewController::okBtnFromHelpUnaunthicatedViewClicked);
    btOk_ViewHelpBrowser = hidden(new QPushButton(QStringLiteral("OK"), this), QStringLiteral("btOk_ViewHelpBrowser"));
    btSend_viewOther = hidden(new QPushButton(QStringLiteral("Send Request"), this), QStringLiteral("btSend_viewOther"));
    otherSendButton = btSend_viewOther;
    characterCountOtherTextField = hidden(new QLabel(this), QStringLiteral("characterCountOtherTextField"));
    characterCountTroubleshootingTextField =
        hidden(new QLabel(this), QStringLiteral("characterCountTroubleshootingTextField"));
    // Both scroll-view pointers refer to the same editor, because one editor serves both the
    // troubleshooting kind and the other kind.
    messageScrollViewFromTroubleshoot = troubleshootingTextView.data();
    messageScrollViewFromOther = troubleshootingTextView.data();
}

void TesalineHelpViewController::addBottomLine(QLineEdit* reference)
{
    // %1 is the resting underline colour and %2 is the thicker focus underline. Each falls back to
    // a standard colour when the palette has no colour under that name.
    reference->setStyleSheet(kUnderlinedField.arg(named("lightgrey", Qt::lightGray).name(),
                                                  named("blue", ShellPalette::platformBlue()).name()));
}

void TesalineHelpViewController::okBtnFromHelpUnaunthicatedViewClicked()
{
    PageActions::okClicked(this);
}

void TesalineHelpViewController::helpBackBtnClicked()
{
    // Prints to standard output only. It does not change the page.
    StandardOutput::printLine(QStringLiteral("back btn clicked"));
}

void TesalineHelpViewController::textDidBeginEditing()
{
    // Shows the placeholder only while the editor is empty.
    updatePlaceholderVisibility();
}

void TesalineHelpViewController::buildView()
{
    const QColor blue = named("blue", ShellPalette::platformBlue());
    auto* links = new QHBoxLayout;
    links->setSpacing(10);
    faqButton = new QPushButton(QStringLiteral("FAQ"), this);
    btpelUserGuide_viewDropDown = new QPushButton(QStringLiteral("Tessaline Upgrade User Guide"), this);
    emailLinkButton = new QPushButton(QStringLiteral("E-mail Customer Support"), this);
    TessalineExtensions::styleSecondButton(faqButton);
    TessalineExtensions::styleSecondButton(btpelUserGuide_viewDropDown);
    TessalineExtensions::styleLinkButton(emailLinkButton);
    // The three buttons sit left-aligned in one row, and the stretch after them takes the
    // remaining width.
    for (QPushButton* button : {faqButton.data(), btpelUserGuide_viewDropDown.data(), emailLinkButton.data()})
        links->addWidget(button);
    links->addStretch(1);

    helpDropDown = new QMenu(this);
    // The pop-up starts titled with the SelectOption text, and the menu also offers that text as
    // its first item.
    popupButton = new QPushButton(rawValue(selectedMenuType::SelectOption), this);
    popupButton->setObjectName(QStringLiteral("popupButton"));
    popupButton->setAccessibleName(QStringLiteral("Request"));
    popupButton->setMenu(helpDropDown);
    // Each item is titled with its kind's raw value and triggers its own slot. Every slot except
    // selectAnOptionClicked ends in chooseKind.
    const auto addItem = [this](selectedMenuType kind, void (TesalineHelpViewController::*action)()) {
        QAction* item = helpDropDown->addAction(rawValue(kind));
        connect(item, &QAction::triggered, this, action);
    };
    addItem(selectedMenuType::SelectOption, &TesalineHelpViewController::selectAnOptionClicked);
    addItem(selectedMenuType::TroubleShooting, &TesalineHelpViewController::TroubleShootingItemClicked);
    addItem(selectedMenuType::RequestCopy, &TesalineHelpViewController::RequestACopyItemClicked);
    addItem(selectedMenuType::Other, &TesalineHelpViewController::OtherItemClicked);
    TessalineExtensions::add(popupButton, named("appColor", ShellPalette::platformWhite()));
    popupButton->setFont(ShellPalette::font(10.5));
    popupButton->setStyleSheet(popupButton->styleSheet()
                               + QStringLiteral("\nQPushButton { padding: 8px 34px 8px 14px; color: %1; }"
                                                "\nQPushButton::menu-indicator { subcontrol-position: right center;"
                                                " padding-right: 12px; }")
                                     .arg(ShellPalette::textPrimary().name()));
    // Wide enough for the longest request kind, with room for the menu arrow.
    int widest = 0;
    for (const QAction* item : helpDropDown->actions())
        widest = std::max(widest, popupButton->fontMetrics().horizontalAdvance(item->text()));
    // The 64 pixels cover the stylesheet's 14 px left and 34 px right padding (48 px), plus room
    // for the arrow. For example, a widest item of 300 px gives a minimum width of 364 px.
    popupButton->setMinimumWidth(widest + 64);

    viewEnterMessageTextView = new QWidget(this);
    troubleshootingTextView = new QPlainTextEdit(viewEnterMessageTextView);
    troubleshootingTextView->setObjectName(QStringLiteral("troubleshootingTextView"));
    troubleshootingTextView->setAccessibleName(QStringLiteral("Message"));
    troubleshootingTextView->setTabChangesFocus(true);
    troubleshootingTextView->setFont(ShellPalette::font(13.0));
    setTextColor(troubleshootingTextView, Qt::black);
    ViewLayer* frame = ViewLayer::ensure(troubleshootingTextView);
    frame->setBorderColor(named("lightgrey", Qt::lightGray));
    frame->setBorderWidth(1);
    frame->setCornerRadius(10);
    frame->setFocusRingColor(blue);
    troubleshootingTextView->setStyleSheet(troubleshootingTextView->styleSheet()
                                           + QStringLiteral("\nQPlainTextEdit { padding: 6px; }"));
    // The placeholder is a child of the editor's viewport, so it scrolls with the text area. It
    // ignores mouse events, so clicks reach the editor underneath it.
    textFieldPlaceholder = plainLabel(QStringLiteral("Type your message here."), troubleshootingTextView->viewport(),
                                      13.0);
    setTextColor(textFieldPlaceholder, ShellPalette::textMuted());
    textFieldPlaceholder->setAttribute(Qt::WA_TransparentForMouseEvents);
    textFieldPlaceholder->move(8, 6);
    // Starts empty. The counter text is set when a message kind is chosen and on each edit.
    textFieldTextCount = plainLabel(QString(), viewEnterMessageTextView, 9.5);
    textFieldTextCount->setWordWrap(false);
    setTextColor(textFieldTextCount, ShellPalette::textMuted());
    auto* messageLayout = new QVBoxLayout(viewEnterMessageTextView);
    messageLayout->setContentsMargins(0, 0, 0, 0);
    messageLayout->addWidget(troubleshootingTextView, 1);
    messageLayout->addWidget(textFieldTextCount, 0, Qt::AlignRight);
    // A message about the transmitter or the sensor names it by its serial number.
    messageLayout->addLayout(buildWhereToFind());
    // Every change to the editor runs textDidChange, including changes made from code. Those are
    // screened out by m_settingText.
    connect(troubleshootingTextView, &QPlainTextEdit::textChanged, this, &TesalineHelpViewController::textDidChange);

    viewEnterAddress = new QWidget(this);
    auto* form = new QFormLayout(viewEnterAddress);
    form->setContentsMargins(0, 0, 0, 0);
    form->setHorizontalSpacing(16);
    form->setVerticalSpacing(10);
    // Each call adds one labelled row to the form and returns the new editor. The label and the
    // placeholder can differ, as in "Address" and "Street address".
    const auto field = [this, form](const QString& label, const QString& placeholder) {
        auto* edit = new QLineEdit(viewEnterAddress);
        edit->setPlaceholderText(placeholder);
        addBottomLine(edit);
        edit->setFont(ShellPalette::font(10.5));
        // The label names the field for assistive technology too (its buddy).
        QLabel* name = plainLabel(label, viewEnterAddress);
        name->setBuddy(edit);
        form->addRow(name, edit);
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
    TessalineExtensions::styleMainButton(btSend_viewTroubleshooting);
    // The two pointers refer to one button, so enabling or disabling troubleShootSendButton in
    // textDidChange affects the visible Send button.
    troubleShootSendButton = btSend_viewTroubleshooting;
    connect(btSend_viewTroubleshooting, &QPushButton::clicked, this, &TesalineHelpViewController::SendButtonClicked);
    btOk_ViewResult = new QPushButton(QStringLiteral("OK"), this);
    TessalineExtensions::styleMainButton(btOk_ViewResult);
    connect(btOk_ViewResult, &QPushButton::clicked, this, &TesalineHelpViewController::OKButtonFromResultClicked);
    connect(faqButton, &QPushButton::clicked, this, &TesalineHelpViewController::faqBtnClicked);
    connect(btpelUserGuide_viewDropDown, &QPushButton::clicked, this, &TesalineHelpViewController::userGuideBtnClicked);
    connect(emailLinkButton, &QPushButton::clicked, this, &TesalineHelpViewController::emailLinkClicked);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(10);
    buttons->addStretch(1);
    buttons->addWidget(btSend_viewTroubleshooting);
    buttons->addWidget(btOk_ViewResult);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->setSpacing(12);
    auto* title = plainLabel(QStringLiteral("Help"), this, 24, QFont::DemiBold);
    setTextColor(title, blue);
    auto* question = plainLabel(QStringLiteral("How can we help?"), this, 12, QFont::DemiBold);
    setTextColor(question, ShellPalette::textPrimary());
    layout->addWidget(title);
    layout->addLayout(links);
    layout->addSpacing(6);
    layout->addWidget(question);
    layout->addWidget(popupButton, 0, Qt::AlignLeft);
    layout->addWidget(viewEnterMessageTextView, 1);
    // The message panel and the address form share the same place in the layout.
    // addViewAsPerSelection keeps exactly one of them visible.
    layout->addWidget(viewEnterAddress, 1);
    layout->addLayout(buttons);

    // Tab from the first name visits the last name, address, city, address detail, state,
    // suite and zip code, in this order.
    QWidget* chain[] = {textFieldFirstName, textFieldLastName, textFieldAddress, textFieldCity,
                        textFieldAddressDetail, textFieldState, textFieldSuite, textFieldZip};
    // i + 1 < size links each field to the next. Eight fields give seven setTabOrder calls, and
    // the zip code is the last stop.
    for (size_t i = 0; i + 1 < std::size(chain); ++i)
        QWidget::setTabOrder(chain[i], chain[i + 1]);
}

QLayout* TesalineHelpViewController::buildWhereToFind()
{
    auto* row = new QHBoxLayout;
    row->setSpacing(4);
    QLabel* lead = plainLabel(QStringLiteral("Find your:"), viewEnterMessageTextView, 9.5);
    lead->setWordWrap(false);
    setTextColor(lead, ShellPalette::textMuted());
    row->addWidget(lead);
    // Each pair is a link title and the storyboard identifier of the sheet that the link opens.
    const std::pair<const char*, const char*> sheets[] = {
        {"Transmitter serial number", "TesalineFindTxSerialViewController"},
        {"Sensor insertion date", "TessalineInsertionDateViewController"},
        {"Sensor serial number", "TesalineFindSensorSerialNumberViewController"}};
    for (const auto& [title, scene] : sheets) {
        auto* link = new QPushButton(QString::fromLatin1(title), viewEnterMessageTextView);
        TessalineExtensions::styleLinkButton(link);
        // Three in a row beside one another at the window's smallest size.
        link->setStyleSheet(link->styleSheet() + QStringLiteral("\nQPushButton { padding: 6px 6px; }"));
        const QString identifier = QString::fromLatin1(scene);
        connect(link, &QPushButton::clicked, this, [this, identifier] {
            // A new sheet is created on every click. If the identifier does not give a QDialog,
            // the cast yields null and the click does nothing.
            auto* sheet = qobject_cast<QDialog*>(Storyboard::instantiate(identifier, this));
            if (!sheet)
                return;
            // The sheet deletes itself when closed, so repeated clicks do not accumulate dialogs
            // under this page.
            sheet->setAttribute(Qt::WA_DeleteOnClose);
            SheetQueue::open(sheet);
        });
        whereToFindButtons.append(link);
        row->addWidget(link);
    }
    row->addStretch(1);
    return row;
}

void TesalineHelpViewController::viewDidLoad()
{
    PageActions::observeSerialPort(this);
    // Logs the description of catalogue entry 7000008 when the catalogue has that entry. Otherwise
    // nothing is logged.
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000008")))
        Logger::log(entry->messageDescription);
    // The FAQ link, the user-guide link and the support address are looked up only when the user
    // is signed in. Signed out, they keep whatever values the globals already hold.
    if (g_authenticated) {
        callApiGetUserGuideLink();
        callApiGetFaqLink();
        callApiGetNeedHelpEmailAddress();
    }
    // The page opens on the message panel, not the address form.
    addViewAsPerSelection(false);
    // Until a message kind is chosen the message view is read-only, without placeholder
    // or counter.
    textFieldPlaceholder->hide();
    textFieldTextCount->hide();
    troubleshootingTextView->setReadOnly(true);
}

void TesalineHelpViewController::chooseKind(selectedMenuType kind)
{
    // Restores the button's title whichever kind is chosen.
    btSend_viewTroubleshooting->setText(QStringLiteral("Send Request"));
    if (kind == selectedMenuType::RequestCopy) {
        textFieldPlaceholder->hide();
        // Only the address fields are cleared. The first and last name keep what was typed.
        for (QLineEdit* field : {textFieldAddress.data(), textFieldAddressDetail.data(), textFieldSuite.data(),
                                 textFieldCity.data(), textFieldState.data(), textFieldZip.data()})
            field->clear();
        addViewAsPerSelection(true);
    } else {
        textFieldPlaceholder->show();
        // The flag makes the textChanged signal from clear() return early in textDidChange, so the
        // counter is set to zero explicitly just below.
        m_settingText = true;
        troubleshootingTextView->clear();
        m_settingText = false;
        troubleshootingTextView->setReadOnly(false);
        textFieldTextCount->setText(counterText(0));
        textFieldTextCount->show();
        // Send is re-enabled here, because a previous message over the limit may have left it
        // disabled.
        troubleShootSendButton->setEnabled(true);
        addViewAsPerSelection(false);
    }
    // The pop-up's title always ends as the chosen kind's raw value, for each of the three kinds.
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
    // A missing title leaves the pop-up with empty text.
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
    // Skips edits made from code, including the setPlainText below. Without this check, the
    // rewrite would run this method again from inside itself.
    if (m_settingText)
        return;
    updatePlaceholderVisibility();
    const QString text = troubleshootingTextView->toPlainText();
    // If firstCharacters returns a shorter string, the editor is rewritten with it and the cursor
    // is moved to the end so typing continues after the kept text.
    const QString kept = HelpRequestTexts::firstCharacters(text);
    if (kept.size() != text.size()) {
        m_settingText = true;
        troubleshootingTextView->setPlainText(kept);
        troubleshootingTextView->moveCursor(QTextCursor::End);
        m_settingText = false;
    }
    // The counter shows HelpRequestTexts::characterCount of the kept text, which may count
    // differently from QString::size. Send stays enabled only while that count is at most
    // kMessageLimit.
    const int n = HelpRequestTexts::characterCount(kept);
    textFieldTextCount->setText(counterText(n));
    troubleShootSendButton->setEnabled(n <= HelpRequestTexts::kMessageLimit);
}

bool TesalineHelpViewController::isInternetConnected() const
{
    // Reads the global connectivity flag at call time. This page does not check the network
    // itself.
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
    // Queued for the same reason as showNotification: the alert opens after the click has been
    // handled.
    MainQueue::async(this, [this, code] { TessalineAlerts::showCatalogueMessage(this, code); });
}

void TesalineHelpViewController::faqBtnClicked()
{
    // When offline, catalogue message 5000025 is shown and no link is tried.
    if (!isInternetConnected()) {
        showCatalogueMessage(QStringLiteral("5000025"));
        return;
    }
    // A link that is missing or empty, for example before the lookup has answered, makes the click
    // do nothing and show no message.
    if (!g_FaqLink || g_FaqLink->isEmpty())
        return;
    // Only the result notByTheDesktop shows the address to copy. Any other result is taken as
    // handled.
    if (PageActions::openWebLink(*g_FaqLink) == PageActions::Opened::notByTheDesktop)
        showNotOpened(QStringLiteral("the FAQ"), *g_FaqLink);
}

void TesalineHelpViewController::userGuideBtnClicked()
{
    if (!isInternetConnected()) {
        showCatalogueMessage(QStringLiteral("5000025"));
        return;
    }
    // The catalogue entry is logged before the link is checked, so the log entry appears even when
    // the link is missing.
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000011")))
        Logger::log(entry->messageDescription);
    if (!g_UserGuideLink || g_UserGuideLink->isEmpty())
        return;
    if (PageActions::openWebLink(*g_UserGuideLink) == PageActions::Opened::notByTheDesktop)
        showNotOpened(QStringLiteral("the user guide"), *g_UserGuideLink);
}

void TesalineHelpViewController::emailLinkClicked()
{
    // The mail link's address is the build's own setting, not the looked-up one.
    const QString address = Bundle::main().object(QStringLiteral("HELPEMAILADDR")).toString().trimmed();
    // Any result other than notByTheDesktop ends here. Otherwise the address is shown so the user
    // can write to it by hand.
    if (PageActions::openMailLink(address, QStringLiteral("Help")) != PageActions::Opened::notByTheDesktop)
        return;
    showNotification(QStringLiteral("No e-mail program could start a message to Customer Support. Please write to "
                                    "Customer Support at:\n\n")
                     + address);
}

void TesalineHelpViewController::showNotOpened(const QString& what, const QString& address)
{
    // %1 names the link, as in "the FAQ", and %2 is its address on a line of its own.
    showNotification(QStringLiteral("No web browser could open %1. You can open this address in a browser "
                                    "yourself:\n\n%2")
                         .arg(what, address));
}

void TesalineHelpViewController::OKButtonFromResultClicked()
{
    PageActions::okClicked(this);
}

// Returns the page to the state viewDidLoad leaves. The address form's fields are not cleared
// here; RequestACopyItemClicked clears them.
void TesalineHelpViewController::resetHelpView()
{
    updateMenuTitle(rawValue(selectedMenuType::SelectOption));
    addViewAsPerSelection(false);
    textFieldTextCount->hide();
    textFieldPlaceholder->hide();
    // Guards clear() so the placeholder and counter hidden just above are not shown again by
    // textDidChange.
    m_settingText = true;
    troubleshootingTextView->clear();
    m_settingText = false;
    troubleshootingTextView->setReadOnly(true);
}
