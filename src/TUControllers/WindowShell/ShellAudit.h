#pragma once

#include <QString>

#include <functional>

// The window shell's way to the audit trail. The audit trail registers its sender when
// the application starts; an audit raised before that is written to the log as not sent,
// so it is never lost silently.
namespace ShellAudit {

using Sender = std::function<void(const QString& code)>;

void setSender(Sender sender);
void send(const QString& code);

} // namespace ShellAudit
