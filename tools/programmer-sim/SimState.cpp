#include "SimState.h"

#include <QFile>

SimState SimState::read(const QString& folder)
{
    QFile file(folder + QStringLiteral("/state"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(QString::fromUtf8(file.readAll()));
}

SimState SimState::parse(const QString& text)
{
    SimState state;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString key = line.left(colon).trimmed();
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        auto warn = [&](const QString& why) {
            state.warnings << QStringLiteral("state line %1: %2").arg(n + 1).arg(why);
        };
        if (colon < 0) {
            warn(QStringLiteral("no \"key: value\""));
        } else if (key == QLatin1String("version")) {
            if (value.isEmpty() || value.contains(QLatin1Char(' ')))
                warn(QStringLiteral("a version is one word"));
            else
                state.version = value;
        } else if (key == QLatin1String("dfu-devices")) {
            bool ok = false;
            const int count = value.toInt(&ok);
            if (!ok || count < 0 || count > 9)
                warn(QStringLiteral("dfu-devices takes 0 to 9"));
            else
                state.dfuDevices = count;
        } else if (key == QLatin1String("listing")) {
            if (value == QLatin1String("devices") || value == QLatin1String("count-zero"))
                state.listsNoDevice = value == QLatin1String("count-zero");
            else
                warn(QStringLiteral("listing takes devices or count-zero"));
        } else if (key == QLatin1String("fail")) {
            if (value == QLatin1String("no"))
                state.failure = Failure::None;
            else if (value == QLatin1String("exit1"))
                state.failure = Failure::Exit1;
            else if (value == QLatin1String("hang"))
                state.failure = Failure::Hang;
            else
                warn(QStringLiteral("fail takes no, exit1 or hang"));
        } else if (key == QLatin1String("write")) {
            static const QList<std::pair<QLatin1String, Write>> kWrites{
                {QLatin1String("ok"), Write::Ok}, {QLatin1String("exit1"), Write::Exit1},
                {QLatin1String("error-after-100"), Write::ErrorAfter100}, {QLatin1String("hang"), Write::Hang},
                {QLatin1String("lose-device"), Write::LoseDevice}, {QLatin1String("no-write"), Write::NoWrite},
                {QLatin1String("colour-error"), Write::ColourError}, {QLatin1String("no-target"), Write::NoTarget},
                {QLatin1String("start-fails"), Write::StartFails},
                {QLatin1String("start-fails-no-write"), Write::StartFailsNoWrite},
                {QLatin1String("error-mid-download"), Write::ErrorMidDownload}};
            bool known = false;
            for (const auto& [name, write] : kWrites)
                if (value == name) {
                    state.write = write;
                    known = true;
                }
            if (!known)
                warn(QStringLiteral("write takes ok, exit1, error-after-100, hang, lose-device, no-write, "
                                    "colour-error, no-target, start-fails, start-fails-no-write or "
                                    "error-mid-download"));
        } else if (key == QLatin1String("result")) {
            bool ok = false;
            const int result = value.toInt(&ok);
            if (!ok || result < 0 || result > 255)
                warn(QStringLiteral("result takes 0 to 255"));
            else
                state.result = result;
        } else if (key == QLatin1String("flood")) {
            bool ok = false;
            const int mib = value.toInt(&ok);
            if (!ok || mib < 0 || mib > 1024)
                warn(QStringLiteral("flood takes 0 to 1024 (MiB)"));
            else
                state.floodMiB = mib;
        } else if (key == QLatin1String("pace")) {
            if (value == QLatin1String("free") || value == QLatin1String("stepped"))
                state.stepped = value == QLatin1String("stepped");
            else
                warn(QStringLiteral("pace takes free or stepped"));
        } else if (key == QLatin1String("hold")) {
            state.holdOption = value;
        } else {
            warn(QStringLiteral("unknown key \"%1\"").arg(key));
        }
    }
    return state;
}
