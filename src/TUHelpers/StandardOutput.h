#pragma once

#include <QString>

#include <cstdio>
#include <utility>

// Diagnostics for whoever runs the app from a terminal ("Connected", reply bodies, curl's
// complaints). Not the daily log, and never a secret.
namespace StandardOutput {

inline void printBytes(const QByteArray& bytes)
{
    std::fputs(bytes.constData(), stdout);
    std::fflush(stdout);
}

inline void printLine(const QString& text)
{
    printBytes((text + QLatin1Char('\n')).toUtf8());
}

// An outside program's lines copied here, bounded per run: a desktop session sends the app's
// standard output to the user's journal, and a program that prints without end must not fill
// it. The first lines are copied whole while they fit the budget; after the first that does
// not, none is, and finish() says in one line how much was left out. Whatever judges the
// program's output reads it elsewhere, whole.
class BoundedCopy
{
public:
    // `whose` names the program in the closing line ("the programmer's output").
    BoundedCopy(QString whose, qsizetype budgetBytes)
        : m_whose(std::move(whose))
        , m_budget(budgetBytes)
    {
    }

    void printLine(const QString& line)
    {
        const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
        if (m_linesLeftOut == 0 && m_printed + bytes.size() <= m_budget) {
            m_printed += bytes.size();
            printBytes(bytes);
            return;
        }
        ++m_linesLeftOut;
        m_bytesLeftOut += bytes.size();
    }

    // The run is over: one line when anything was left out.
    void finish()
    {
        if (m_linesLeftOut == 0)
            return;
        StandardOutput::printLine(QStringLiteral("[%1 more lines (%2 bytes) of %3 left out here]")
                                      .arg(m_linesLeftOut)
                                      .arg(m_bytesLeftOut)
                                      .arg(m_whose));
        m_linesLeftOut = 0;
        m_bytesLeftOut = 0;
        m_printed = m_budget;
    }

private:
    QString m_whose;
    qsizetype m_budget;
    qsizetype m_printed = 0;
    qint64 m_linesLeftOut = 0;
    qint64 m_bytesLeftOut = 0;
};

} // namespace StandardOutput
