#pragma once

#include <QObject>
#include <QString>

namespace txsim {

class TxSim;

// Lets the programmer simulator see this transmitter while it is in DFU mode: from the DFU
// entry until the transmitter is plugged in again, the file `dfu-transmitter` in the
// programmer's state folder names the control pipe through which a write of new firmware
// brings it back ("set firmware X.Y.Z", "set result N", "plug").
class TxDfuBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr const char* kMarkerFile = "dfu-transmitter";

    TxDfuBridge(TxSim& sim, const QString& programmerStateDir, const QString& controlPipePath, QObject* parent = nullptr);
    ~TxDfuBridge() override;

private:
    QString m_markerPath;
};

} // namespace txsim
