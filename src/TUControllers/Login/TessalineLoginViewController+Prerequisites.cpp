#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Prerequisites/ProgrammerToolSetup.h"
#include "TUControllers/Prerequisites/SelfUpdate.h"
#include "TUControllers/WindowShell/TessalineCustomAlertView.h"
#include "TUExtensions/TessalineAlerts.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/StandardOutput.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextEdit>

// What the start-up and the version gate hand to the prerequisite installers: the programmer
// tool before the sign-in, the application's own update after a refused version, and the
// download screens that follow them.

namespace {

void showProgress(const DownloadProgressReport& report, QProgressBar* bar, QLabel* rate, QLabel* eta)
{
    bool ok = false;
    const double percent = report.percentDone.toDouble(&ok);
    if (ok && bar)
        bar->setValue(qBound(0, int(percent), 100));
    if (rate)
        rate->setText(report.transferRate);
    if (eta)
        eta->setText(report.eta);
}

void setProgressShown(QProgressBar* bar, QLabel* rate, QLabel* eta, bool shown)
{
    for (QWidget* progress : {static_cast<QWidget*>(bar), static_cast<QWidget*>(rate), static_cast<QWidget*>(eta)})
        if (progress)
            progress->setVisible(shown);
}

} // namespace

PrerequisiteDialogs TessalineLoginViewController::dialogs()
{
    return prerequisiteDialogs ? *prerequisiteDialogs : PrerequisiteDialogs::standard(this);
}

void TessalineLoginViewController::installCubeIfNotInstalled()
{
    // One check per start-up: a retry of the configuration wait asks the running one.
    if (m_programmerToolSetup)
        return;
    // The check needs the cloud; without the network it would never start, and nor would
    // anything after it.
    if (!g_internet) {
        waitForNetwork(StepAwaitingNetwork::toolCheck);
        return;
    }
    m_programmerToolSetup = new ProgrammerToolSetup(dialogs(), this);
    // The progress shows from the user's "Ok" on; behind the question it would speak of a
    // download that has not begun.
    connect(m_programmerToolSetup, &ProgrammerToolSetup::downloadScreenRequested, this, [this] {
        displayMainView(viewStmDownload);
        if (!g_installingDrivers)
            setProgressShown(stmProgressIndicator, lblStmDownloadTransferRate, lblStmDownloadEta, false);
    });
    connect(m_programmerToolSetup, &ProgrammerToolSetup::downloadStarted, this, [this] {
        stmProgressIndicator->setValue(0);
        lblStmDownloadTransferRate->clear();
        lblStmDownloadEta->clear();
        setProgressShown(stmProgressIndicator, lblStmDownloadTransferRate, lblStmDownloadEta, true);
    });
    connect(m_programmerToolSetup, &ProgrammerToolSetup::progressed, this, [this](const DownloadProgressReport& report) {
        showProgress(report, stmProgressIndicator, lblStmDownloadTransferRate, lblStmDownloadEta);
    });
    connect(m_programmerToolSetup, &ProgrammerToolSetup::downloadCompleted, this, [this] {
        stmProgressIndicator->setValue(100);
        lblStmDownloadEta->setText(QStringLiteral("0 Second"));
    });
    // Unpacking, the setup program and the wait for the tool take minutes after the download:
    // the screen's heading says which is going on.
    connect(m_programmerToolSetup, &ProgrammerToolSetup::statusChanged, this, [this](const QString& status) {
        if (auto* heading = viewStmDownload->findChild<QLabel*>(QStringLiteral("lblStmDownloadTitle")))
            heading->setText(status);
    });
    connect(m_programmerToolSetup, &ProgrammerToolSetup::prerequisitesReady, this, [this] {
        stmProgressIndicator->setValue(100);
        displayMainView(viewSignIn);
        viewDidLoadAfterSTMInstallation();
    });
    m_programmerToolSetup->installCubeIfNotInstalled();
}

void TessalineLoginViewController::offerNewVersion(const QString& text)
{
    addAlertView(this, QStringLiteral("Tessaline Upgrade"), std::nullopt, text, true);
    const QList<TessalineCustomAlertView*> sheets = findChildren<TessalineCustomAlertView*>();
    if (sheets.isEmpty())
        return;
    // The gate has one way on: the update. The sheet's own Close is that way.
    TessalineCustomAlertView* sheet = sheets.last();
    if (sheet->dataInfo)
        sheet->dataInfo->firstButtonText = tr("Download and Install");
    sheet->firstButton->setText(tr("Download and Install"));
    sheet->setFirstButtonAction(this, [this] { newVersionSoftwareInstallation(true); });
}

void TessalineLoginViewController::newVersionSoftwareInstallation(bool result)
{
    StandardOutput::printLine(QStringLiteral("hey ") + (result ? QStringLiteral("true") : QStringLiteral("false")));
    if (!result || m_selfUpdate)
        return;
    displayMainView(viewNewVersionDownload);
    m_selfUpdate = new SelfUpdate(dialogs(), packageOpener ? packageOpener : VerifiedFileOpener::standard(), this);
    if (selfUpdateRunsAsRoot)
        m_selfUpdate->runsAsRoot = selfUpdateRunsAsRoot;
    connect(m_selfUpdate, &SelfUpdate::progressed, this, [this](const DownloadProgressReport& report) {
        showProgress(report, newVersionProgressIndicator, lblNewVersionDownloadTransferRate, lblNewVersionDownloadEta);
    });
    connect(m_selfUpdate, &SelfUpdate::updateFailed, this, [this](const QString& description) {
        Logger::log(QStringLiteral("newVersionSoftwareInstallation(result:): ") + description);
    });
    connect(m_selfUpdate, &SelfUpdate::statusChanged, this, [this](const QString& status) {
        if (auto* heading = viewNewVersionDownload->findChild<QLabel*>(QStringLiteral("lblNewVersionDownloadTitle")))
            heading->setText(status);
    });
    // The download screen stays, with what the user can do by hand in place of the progress.
    connect(m_selfUpdate, &SelfUpdate::installByHand, this, [this](const QString& instructions) {
        setProgressShown(newVersionProgressIndicator, lblNewVersionDownloadTransferRate, lblNewVersionDownloadEta, false);
        if (auto* detail = viewNewVersionDownload->findChild<QTextEdit*>(QStringLiteral("txtNewVersionDownloadDetail"))) {
            detail->setPlainText(instructions);
            detail->show();
        }
    });
    m_selfUpdate->start();
}
