#pragma once

#include "TUControllers/Prerequisites/DownloadProgress.h"

#include <QWidget>

class QLabel;
class QProgressBar;

// The progress of an installer download as the login window's download screens show it:
// a bar and the rate and time-left texts, all plain text.
class DownloadProgressView : public QWidget
{
    Q_OBJECT
public:
    explicit DownloadProgressView(QWidget* parent = nullptr);

    void showReport(const DownloadProgressReport& report);
    // The file has arrived: a full bar and "0 Second".
    void showCompleted();

    int percent() const;
    QString rateText() const;
    QString etaText() const;

private:
    QProgressBar* m_bar;
    QLabel* m_rate;
    QLabel* m_eta;
};
