/*
 * Shows DownloadProgressReport values in a bar and two plain-text labels, and reads them back
 * through percent, rateText and etaText. showReport can switch the bar between a 0 to 100 range
 * and Qt's busy range (0, 0), and showCompleted always restores the full range.
 */
#include "TUControllers/Prerequisites/DownloadProgressView.h"

#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

DownloadProgressView::DownloadProgressView(QWidget* parent)
    : QWidget(parent), m_bar(new QProgressBar(this)), m_rate(new QLabel(this)), m_eta(new QLabel(this))
{
    m_bar->setRange(0, 100);
    m_bar->setValue(0);
    m_rate->setTextFormat(Qt::PlainText);
    m_eta->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_bar);
    layout->addWidget(m_rate);
    layout->addWidget(m_eta);
}

void DownloadProgressView::showReport(const DownloadProgressReport& report)
{
    m_rate->setText(report.transferRate);
    m_eta->setText(report.eta);
    // Without an announced length the percentage is negative: the bar then runs busy.
    bool ok = false;
    const qint64 percent = report.percentDone.toLongLong(&ok);
    // A text that is not a number, such as "", also makes the bar busy. A value above 100 is shown
    // as 100, so "150" fills the bar.
    if (ok && percent >= 0) {
        m_bar->setRange(0, 100);
        m_bar->setValue(int(std::min<qint64>(percent, 100)));
    } else {
        m_bar->setRange(0, 0);
    }
}

void DownloadProgressView::showCompleted()
{
    m_bar->setRange(0, 100);
    m_bar->setValue(100);
    m_eta->setText(QStringLiteral("0 Second"));
}

int DownloadProgressView::percent() const
{
    return m_bar->maximum() == 0 ? -1 : m_bar->value();
}

QString DownloadProgressView::rateText() const
{
    return m_rate->text();
}

QString DownloadProgressView::etaText() const
{
    return m_eta->text();
}
