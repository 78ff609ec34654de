#include "TUControllers/Login/TessalineLoginViewController.h"

#include "TUControllers/Prerequisites/JavaRuntimeInstaller.h"
#include "TUHelpers/Logger/TessalineLogger.h"

// The Java runtime ahead of the programmer tool check. The start-up does not ask for it: the
// programmer tool's Linux setup program brings what it runs on.

void TessalineLoginViewController::installJavaIfNotInstalled()
{
    TU_TRACE("installJavaIfNotInstalled()");
    auto* installer = new JavaRuntimeInstaller(dialogs(), this);
    connect(installer, &JavaRuntimeInstaller::finished, this, [this, installer] {
        installer->deleteLater();
        installCubeIfNotInstalled();
    });
    installer->installJavaIfNotInstalled();
}
