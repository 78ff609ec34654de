#pragma once

// The login window as the application shows it, in its window, against the cloud simulator:
// signed in, the simulator's message catalogue, and a transmitter identified on USB. The
// audit records the simulator received, as "<code>/<state>".

#include "../UpgradeCheck/UpgradeCheckFixture.h"
#include "AuditRecords.h"
#include "WindowCheck.h"

#include "TUControllers/Login/TessalineLoginViewController.h"
#include "TUControllers/WindowShell/KeyCaptureWindow.h"
#include "TUModels/StructTuaMessage.h"

#include <QStackedWidget>

namespace LoginWindowFixture {

using namespace UpgradeCheckFixture;

struct LoginWindow
{
    // The application's own window builds only what its first frame shows (Screens::firstFrame)
    // until its start-up.
    explicit LoginWindow(TessalineLoginViewController::Screens screens = TessalineLoginViewController::Screens::all)
    {
        sim = signedInWorld();
        if (!sim->ok())
            return;
        const auto catalogue =
            JsonCoding::decode<QList<StructTuaMessage>>(*sim->sim().fixture(QStringLiteral("otw/GetTUAMessage.json")));
        if (catalogue)
            TuaMessage = QList<StructTuaMessage>{tuaMessageFallbackEntry(QString(), QString())} + catalogue.value();
        // The cloud's record names another transmitter than the one on USB, so that each text
        // shows which of the two serials it took.
        g_deviceIDFromCloud = QStringLiteral("4712");
        login = new TessalineLoginViewController(nullptr, screens);
        window.setContentViewController(login);
        window.resize(1000, 720);
        window.show();
    }
    bool ok() const { return sim->ok() && login; }
    cloudsim::CloudSim& cloud() { return sim->sim(); }
    QWidget* shown() const { return login->viewMain->currentWidget(); }
    QStringList audits() const
    {
        QStringList received;
        for (const cloudsim::Request& request : sim->sim().requests("/api/Pel/SetPelAuditHistory"))
            received << auditCodeAndState(QString::fromUtf8(request.body));
        return received;
    }

    std::unique_ptr<CloudSimFixture> sim;
    KeyCaptureWindow window;
    QPointer<TessalineLoginViewController> login;
};

} // namespace LoginWindowFixture
