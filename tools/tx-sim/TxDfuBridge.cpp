/*
 * Keeps a marker file in the programmer's state folder in step with the simulator: it is written
 * on enteredDfu and removed on pluggedIn and on destruction.
 */
#include "TxDfuBridge.h"

#include "TxSim.h"

#include <QDir>
#include <QSaveFile>

namespace txsim {

TxDfuBridge::TxDfuBridge(TxSim& sim, const QString& programmerStateDir, const QString& controlPipePath, QObject* parent)
    : QObject(parent)
    , m_markerPath(QDir(programmerStateDir).filePath(QString::fromLatin1(kMarkerFile)))
{
    connect(&sim, &TxSim::enteredDfu, this, [this, controlPipePath] {
        QSaveFile marker(m_markerPath);
        // QSaveFile writes to a temporary file and commit moves it into place, so a reader sees
        // the whole path line or no file. A failed open writes nothing.
        if (marker.open(QIODevice::WriteOnly)) {
            marker.write(controlPipePath.toUtf8() + '\n');
            marker.commit();
        }
    });
    connect(&sim, &TxSim::pluggedIn, this, [this] { QFile::remove(m_markerPath); });
}

TxDfuBridge::~TxDfuBridge()
{
    QFile::remove(m_markerPath);
}

} // namespace txsim
