#include "TUAppdelegate/AppDelegate.h"

#include "TUAppdelegate/Globals.h"
#include "platform/Bundle.h"

void AppDelegate::applicationDidFinishLaunching()
{
    g_currentAppVersion = Bundle::main().object(QStringLiteral("CFBundleShortVersionString")).toString();
}

void AppDelegate::applicationWillTerminate()
{
}

QString AppDelegate::missingRequiredConfiguration(const Bundle& bundle)
{
    if (!bundle.hasInfoDictionary())
        return QStringLiteral("the bundle's Info.plist could not be read (%1)").arg(bundle.loadError());
    QStringList missing;
    for (const char* key : {"CFBundleShortVersionString", "TX_LOG_OUTPUT_MSG_LINE_COUNT"}) {
        const QVariant value = bundle.object(QString::fromLatin1(key));
        if (value.typeId() != QMetaType::QString)
            missing << QString::fromLatin1(key);
    }
    if (missing.isEmpty())
        return {};
    return QStringLiteral("Info.plist in %1 lacks the required key(s) %2")
        .arg(bundle.folder(), missing.join(QStringLiteral(", ")));
}
