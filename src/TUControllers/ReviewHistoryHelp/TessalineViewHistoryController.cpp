#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"

#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUControllers/ReviewHistoryHelp/AuditHistoryTableModel.h"
#include "TUControllers/ReviewHistoryHelp/PageActions.h"
#include "TUExtensions/ShellPalette.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUExtensions/TessalineExtensions.h"
#include "TUHelpers/AppConstants.h"
#include "TUHelpers/CloudSession/CloudSession.h"
#include "platform/NotificationCenter.h"

#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

#include <utility>

TessalineViewHistoryController::TessalineViewHistoryController(QWidget* parent)
    : QWidget(parent)
    , m_model(new AuditHistoryTableModel(this))
{
    setObjectName(QStringLiteral("ViewHistoryController"));
    auditHistoryTable = new QTableView(this);
    auditHistoryTable->setObjectName(QStringLiteral("auditHistoryTable"));
    auditHistoryTable->setAccessibleName(QStringLiteral("Upgrade history"));
    tableViewHeader = auditHistoryTable->horizontalHeader();
    okButton = new QPushButton(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    TessalineExtensions::styleMainButton(okButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(auditHistoryTable, 1);
    layout->addWidget(okButton, 0, Qt::AlignRight);
    connect(okButton, &QPushButton::clicked, this, &TessalineViewHistoryController::okBtnClicked);
    viewDidLoad();
}

void TessalineViewHistoryController::viewDidLoad()
{
    PageActions::observeSerialPort(this);
    if (const auto entry = TessalineAlerts::catalogueMessage(QStringLiteral("7000007")))
        Logger::log(entry->messageDescription);

    // 14 of the design's points, which are pixels: 10.5 points here.
    tableViewHeader->setFont(ShellPalette::font(10.5, QFont::DemiBold));
    if (const auto blue = ShellPalette::named(QStringLiteral("blue")))
        tableViewHeader->setStyleSheet(QStringLiteral("QHeaderView::section { color: %1; }").arg(blue->name()));
    tableViewHeader->setSectionsMovable(false);

    auditHistoryTable->setModel(m_model);
    // Sorting starts when the user clicks a header; the page opens in the cloud's order.
    tableViewHeader->setSortIndicator(-1, Qt::AscendingOrder);
    auditHistoryTable->setSortingEnabled(true);
    auditHistoryTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auditHistoryTable->setSelectionMode(QAbstractItemView::NoSelection);
    // The columns share the page's width: the description takes what the others leave and
    // wraps, each row as tall as its text.
    auditHistoryTable->setWordWrap(true);
    auditHistoryTable->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auditHistoryTable->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    tableViewHeader->setStretchLastSection(false);
    for (int column : {AuditHistoryTableModel::date, AuditHistoryTableModel::code,
                       AuditHistoryTableModel::transmitterAndFirmware})
        tableViewHeader->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    tableViewHeader->setSectionResizeMode(AuditHistoryTableModel::description, QHeaderView::Stretch);
    auditHistoryTable->verticalHeader()->hide();
    auditHistoryTable->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);

    // Every refresh of the list (the sidebar's before the page opened, the audit trail's
    // after each record) is followed by a read of our own; whichever read stores a list first,
    // the table shows it.
    connect(&CloudSession::shared(), &CloudSession::auditHistoryStored, this, [this] {
        ++m_listsStored;
        showRecords();
    });
    NotificationCenter::defaultCenter().addObserver(this, QStringLiteral("CallApiGetAuditHistory"),
                                                    [this](const Notification&) { refresh(); });
    refresh();
}

void TessalineViewHistoryController::refresh()
{
    QPointer<TessalineViewHistoryController> page(this);
    CloudSession::shared().CallApiGetAuditHistory([page, storedBefore = m_listsStored](const CallResult<>& stored) {
        // A list stored has reached the table already (auditHistoryStored); so has one that
        // another read brought since this one was asked for, and then there is nothing to tell.
        if (!page || stored || page->m_listsStored != storedBefore)
            return;
        // The history is read again after every audit record: a failure is told once per
        // visit, not at every read, in the words every page uses for the party that failed.
        if (!std::exchange(page->m_failureTold, true))
            TessalineAlerts::showCatalogueMessage(page, AppConstants::CloudFailure::codeFor(stored.error()));
    });
}

void TessalineViewHistoryController::showRecords()
{
    // A new list comes in the cloud's order; the rows keep the order the user chose.
    const int column = tableViewHeader->sortIndicatorSection();
    if (column >= 0 && column < AuditHistoryTableModel::columnCount_)
        m_model->sort(column, tableViewHeader->sortIndicatorOrder());
    else
        m_model->reloadRecords();
}

void TessalineViewHistoryController::okBtnClicked()
{
    PageActions::okClicked(this);
}
