#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// The requests to end that come from outside the window: TERM (the session ending, a service
// manager, `kill`), INT (Ctrl-C in the terminal that started the app) and HUP (that terminal
// closed). Left to their default, each kills the process where it stands: its children run on,
// its lock and socket stay behind, a programmer-tool write is cut short. Caught here, each
// becomes received() on the GUI thread, where the application decides what a quit means now.
//
// A signal that was ignored when the process started stays ignored: that is how `nohup` and a
// shell's background jobs say that it is not for this process.
class TerminationSignals : public QObject
{
    Q_OBJECT
public:
    // Catches the three; one object in the process at a time.
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // "TERM", "INT", "HUP"; the number for any other.
    static QString name(int signal);

signals:
    void received(int signal);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};
