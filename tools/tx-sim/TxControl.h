#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace txsim {

class TxSim;

// Carries out one control line ("silent on", "reboot 500", "set firmware 2.4.1"; README.md).
// Returns an empty text when done, else why not.
QString runControlLine(TxSim& sim, const QString& line);

// A named pipe (FIFO) that takes control lines from the shell, for the tx-sim executable:
// echo "reboot 2000" > <path>. It is opened for reading and writing, so it never reports
// an end while no writer has it open; the pipe is removed again when this goes.
class TxControlPipe : public QObject
{
    Q_OBJECT
public:
    TxControlPipe(TxSim& sim, QObject* parent = nullptr);
    ~TxControlPipe() override;
    bool open(const QString& path, QString* error);

signals:
    void lineDone(const QString& line, const QString& error);

private:
    void readLines();

    TxSim& m_sim;
    QString m_path;
    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
    QByteArray m_pending;
};

} // namespace txsim
