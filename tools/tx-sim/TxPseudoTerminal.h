#pragma once

#include <QByteArray>
#include <QString>

// One pseudo-terminal whose slave side stands for the transmitter's USB serial port. The
// slave is put in raw mode (no echo, no line editing, no CR/LF translation) so bytes pass
// unchanged, and is linked into a folder under the port's name. A slave descriptor stays
// open here as long as the terminal lives: without it the master reports a hang-up (and
// EIO on read) whenever the host has the port closed. Closing the master hangs up the
// port for whoever has it open, as pulling the cable does.
class TxPseudoTerminal
{
public:
    TxPseudoTerminal() = default;
    ~TxPseudoTerminal() { close(); }
    TxPseudoTerminal(const TxPseudoTerminal&) = delete;
    TxPseudoTerminal& operator=(const TxPseudoTerminal&) = delete;

    // Opens a new terminal and links its slave as linkPath (replacing a stale link).
    bool open(const QString& linkPath, QString* error);
    // Removes the link first, so a port scan never finds a link to a dead terminal.
    void close();
    bool isOpen() const { return m_master >= 0; }

    int masterDescriptor() const { return m_master; }
    QString slavePath() const { return m_slavePath; }
    QString linkPath() const { return m_linkPath; }

    // Non-blocking: what is readable now (empty when nothing is); write returns false when
    // the bytes could not all be handed to the terminal.
    QByteArray readAvailable();
    bool write(const QByteArray& bytes);
    // As much of bytes as the terminal takes now, without waiting; how many that was.
    qsizetype writeSome(const QByteArray& bytes);
    // Bytes written to the port that its reader has not taken yet.
    int unreadByHost() const;
    // Whether the host wrote bytes that have not been read here yet.
    bool hasUnreadInput() const;

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_slavePath;
    QString m_linkPath;
};
