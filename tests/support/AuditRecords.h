#pragma once

#include "CloudSim.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// An audit record as the tests compare it: "<ErrorCode>/<PelStateID>" of the body the cloud
// received.
inline QString auditCodeAndState(const QString& body)
{
    static const QRegularExpression code(QStringLiteral(R"re("ErrorCode":"([^"]*)")re"));
    static const QRegularExpression state(QStringLiteral(R"re("PelStateID":"([^"]*)")re"));
    return code.match(body).captured(1) + QLatin1Char('/') + state.match(body).captured(1);
}

// The audit records the simulator received, in order, as auditCodeAndState gives them.
inline QStringList auditsReceived(cloudsim::CloudSim& sim)
{
    QStringList audits;
    for (const cloudsim::Request& request : sim.requests("/api/Pel/SetPelAuditHistory"))
        audits << auditCodeAndState(QString::fromUtf8(request.body));
    return audits;
}
