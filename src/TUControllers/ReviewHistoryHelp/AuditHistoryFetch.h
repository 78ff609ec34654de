#pragma once

// The history page's own read of the user's audit history: the same request as the login
// window's refresh, with a completion, so the page can reset its table when the list has
// been replaced (the login window's refresh tells no one).

#include <functional>

class QObject;

namespace AuditHistoryFetch {

// POST "/api/pel/GetPelAuditHistory" for the signed-in user. A reply that decodes replaces
// AuditHistory whole and then runs `replaced` on the GUI thread; anything else leaves the
// list as it was and logs why. Nothing runs once `context` is gone.
void start(QObject* context, std::function<void()> replaced);

} // namespace AuditHistoryFetch
