#pragma once

// The cloud routes behind the review changes and help pages: the release notes and the
// component comparison of the offered upgrade, and the e-mail relay, which keeps every
// message it is given and never sends one.

#include "SimRouteTable.h"

#include <QList>
#include <QString>

#include <optional>

namespace cloudsim {

class CloudSim;

void addReviewHistoryHelpRoutes(RouteTable& routes, const QString& dataDir);

// One e-mail as the relay took it.
struct RelayedMail
{
    QString toAddress;
    QString subject;
    QString body;
    bool isBodyHtml = false;
    std::optional<QString> fileName;
    std::optional<QByteArray> attachment;  // decoded from Base64
};

// Every e-mail the relay took (with the simulator's token), oldest first.
QList<RelayedMail> relayedMails(const CloudSim& sim);

} // namespace cloudsim
