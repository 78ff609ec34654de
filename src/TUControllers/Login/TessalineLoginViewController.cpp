#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUExtensions/BundleExtension.h"
#include "TUHelpers/Logger/TessalineLogger.h"
#include "TUHelpers/GlobalManager.h"
#include "TUHelpers/StandardOutput.h"
#include "platform/NetworkReachability.h"
#include "platform/NotificationCenter.h"

#include <QLabel>
#include <QVBoxLayout>

TessalineLoginViewController::TessalineLoginViewController(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("LoginViewController"));
    buildPlaceholderView();
}

void TessalineLoginViewController::buildPlaceholderView()
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(48, 48, 48, 48);
    layout->addStretch(1);
    auto* title = new QLabel(tr("Tessaline Upgrade"), this);
    title->setTextFormat(Qt::PlainText);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 2.0);
    titleFont.setBold(true);
    title->setFont(titleFont);
    title->setAlignment(Qt::AlignCenter);
    m_statusLabel = new QLabel(tr("Starting…"), this);
    m_statusLabel->setTextFormat(Qt::PlainText);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_versionLabel = new QLabel(this);
    m_versionLabel->setTextFormat(Qt::PlainText);
    m_versionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    layout->addWidget(m_statusLabel);
    layout->addStretch(1);
    layout->addWidget(m_versionLabel);
}

void TessalineLoginViewController::viewDidLoad()
{
    // The folder must be known before the first log line.
    getDirectoryUrl();
    getCpuType();
    TU_TRACE("viewDidLoad()");
    getDirectoryUrl();
    readConfigurationValues();
    registerCloudObservers();
    CallApiGetTuaMessageFromCloud();
    static const QMetaObject::Connection monitor =
        connect(&NetworkReachability::shared(), &NetworkReachability::reachabilityChanged, &networkPathChanged);
    Q_UNUSED(monitor);
    networkPathChanged(NetworkReachability::shared().isReachable());

    createFolderInsideApplicationSupportIfNotExist();
    if (getAppUserDefault(QStringLiteral("builddate")).isEmpty())
        setAppUserDefault(QStringLiteral("builddate"), getBuildDate());
    g_upgradeStartTime = 0;

    m_versionLabel->setText(tr("Version %1").arg(g_currentAppVersion));
    m_statusLabel->setText(tr("Ready"));
    if (g_internet)
        BundleExtension::setLanguage(QStringLiteral("en"));
    GlobalManager::shared().uploadLogFile();
}

void TessalineLoginViewController::networkPathChanged(bool reachable)
{
    StandardOutput::printLine(reachable ? QStringLiteral("Connected") : QStringLiteral("Disconnected"));
    g_internet = reachable;
    if (reachable)
        GlobalManager::shared().replayPendingAudits();
}
