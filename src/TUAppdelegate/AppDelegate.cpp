#include "TUAppdelegate/AppDelegate.h"

#include "TUAppdelegate/Globals.h"
#include "TUModels/StructTuaMessage.h"
#include "platform/Bundle.h"

namespace {

// A configuration text as the login window reads it: "#()" stands for "//"; absent is empty.
QString configurationText(const Bundle& bundle, const char* key)
{
    const QVariant value = bundle.object(QString::fromLatin1(key));
    if (value.typeId() != QMetaType::QString)
        return {};
    return value.toString().replace(QStringLiteral("#()"), QStringLiteral("//"));
}

} // namespace

void AppDelegate::applicationDidFinishLaunching()
{
    const Bundle& bundle = Bundle::main();
    g_currentAppVersion = bundle.object(QStringLiteral("CFBundleShortVersionString")).toString();
    // Before any catalogue reply can arrive, so that it answers for every code the catalogue lacks.
    TuaMessage.append(tuaMessageFallbackEntry(configurationText(bundle, "HELPEMAILADDR"),
                                              configurationText(bundle, "HELPPHONENUMBER")));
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
