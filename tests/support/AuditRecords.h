#pragma once

#include <QRegularExpression>
#include <QString>

// An audit record as the tests compare it: "<ErrorCode>/<PelStateID>" of the body the cloud
// received.
inline QString auditCodeAndState(const QString& body)
{
    static const QRegularExpression code(QStringLiteral(R"re("ErrorCode":"([^"]*)")re"));
    static const QRegularExpression state(QStringLiteral(R"re("PelStateID":"([^"]*)")re"));
    return code.match(body).captured(1) + QLatin1Char('/') + state.match(body).captured(1);
}
