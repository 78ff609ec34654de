/*
 * Turns programmer-sim's state file into a SimState. read finds "<folder>/state" and hands its
 * text to parse; a missing or unreadable file gives the defaults with no warnings. parse reads one
 * "key: value" per line, and each accepted line overwrites its field, so a later line for the same
 * key wins. A bad line adds a warning carrying its 1-based line number and leaves the field as the
 * defaults or an earlier line set it.
 */
#include "SimState.h"

#include <QFile>

SimState SimState::read(const QString& folder)
{
    QFile file(folder + QStringLiteral("/state"));
    // A missing state file is not a problem: the defaults apply and nothing is reported.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(QString::fromUtf8(file.readAll()));
}

SimState SimState::parse(const QString& text)
{
    SimState state;
    // A Windows line ending does no harm, since trimmed removes the trailing '\r'.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines.at(n).trimmed();
        // Blank and '#' lines are skipped but still counted, so warnings name the line as it
        // stands in the file.
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Only the first colon splits, so "hold: -c:x" gives the value "-c:x".
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        const QString key = line.left(colon).trimmed();
        const QString value = colon < 0 ? QString() : line.mid(colon + 1).trimmed();
        auto warn = [&](const QString& why) {
            state.warnings << QStringLiteral("state line %1: %2").arg(n + 1).arg(why);
        };
        // A whole number from low to high into the field.
        auto number = [&](int& field, int low, int high) {
            bool ok = false;
            const int given = value.toInt(&ok);
            // A value that is not a number, or out of range such as "dfu-devices: 12", warns
            // "dfu-devices takes 0 to 9" and keeps the field's earlier value.
            if (!ok || given < low || given > high)
                warn(QStringLiteral("%1 takes %2 to %3").arg(key).arg(low).arg(high));
            else
                field = given;
        };
        if (colon < 0) {
            warn(QStringLiteral("no \"key: value\""));
        } else if (key == QLatin1String("version")) {
            // Any single word is accepted, including "none", which later means answering without a
            // version.
            if (value.isEmpty() || value.contains(QLatin1Char(' ')))
                warn(QStringLiteral("a version is one word"));
            else
                state.version = value;
        } else if (key == QLatin1String("dfu-devices")) {
            number(state.dfuDevices, 0, 9);
        } else if (key == QLatin1String("listing")) {
            // Only the two listed words are valid, and only count-zero sets the flag.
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
                {QLatin1String("error-mid-download"), Write::ErrorMidDownload}, {QLatin1String("crash"), Write::Crash},
                {QLatin1String("crash-mid-download"), Write::CrashMidDownload}};
            bool known = false;
            // The names are distinct, so at most one entry matches even without a break.
            for (const auto& [name, write] : kWrites)
                if (value == name) {
                    state.write = write;
                    known = true;
                }
            if (!known)
                warn(QStringLiteral("write takes ok, exit1, error-after-100, hang, lose-device, no-write, "
                                    "colour-error, no-target, start-fails, start-fails-no-write, "
                                    "error-mid-download, crash or crash-mid-download"));
        } else if (key == QLatin1String("result")) {
            number(state.result, 0, 255);
        } else if (key == QLatin1String("flood")) {
            number(state.floodMiB, 0, 1024);
        } else if (key == QLatin1String("pace")) {
            if (value == QLatin1String("free") || value == QLatin1String("stepped"))
                state.stepped = value == QLatin1String("stepped");
            else
                warn(QStringLiteral("pace takes free or stepped"));
        } else if (key == QLatin1String("hold")) {
            // Any value is taken without checks; an empty one clears an earlier hold, since a hold
            // applies only to a non-empty option.
            state.holdOption = value;
        } else {
            // Unknown keys are reported and otherwise ignored, so a misspelt key changes nothing.
            warn(QStringLiteral("unknown key \"%1\"").arg(key));
        }
    }
    return state;
}
