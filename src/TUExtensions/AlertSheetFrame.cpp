/*
 * Builds the layout shared by alert sheets in two steps. build puts a fixed-height header band
 * with a title and subtitle above a body holding the wrapped message, with no outer margins. The
 * caller then colours the parts and adds buttons to body. finish sets the default button and the
 * window title, and sizes the sheet's height for its width.
 */
#include "TUExtensions/AlertSheetFrame.h"

#include "TUExtensions/ShellPalette.h"

#include <QDialog>
#include <QFrame>
#include <QPushButton>
#include <QLabel>
#include <QVBoxLayout>

AlertSheetFrame AlertSheetFrame::build(QWidget* sheet, int headerHeight)
{
    AlertSheetFrame frame;
    auto* root = new QVBoxLayout(sheet);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    frame.header = new QFrame(sheet);
    frame.header->setFixedHeight(headerHeight);
    auto* header = new QVBoxLayout(frame.header);
    header->setContentsMargins(24, 0, 24, 0);
    frame.title = new QLabel(frame.header);
    frame.title->setFont(ShellPalette::font(13.0, QFont::DemiBold));
    frame.subtitle = new QLabel(frame.header);
    frame.subtitle->setFont(ShellPalette::font(10.5));
    // The stretches above and below centre the title and subtitle in the band's height.
    header->addStretch(1);
    header->addWidget(frame.title);
    header->addWidget(frame.subtitle);
    header->addStretch(1);
    root->addWidget(frame.header);

    frame.body = new QVBoxLayout;
    frame.body->setContentsMargins(24, 20, 24, 20);
    frame.body->setSpacing(22);
    frame.message = new QLabel(sheet);
    frame.message->setFont(ShellPalette::font(10.5));
    frame.message->setWordWrap(true);
    frame.message->setMinimumHeight(40);
    frame.body->addWidget(frame.message);
    root->addLayout(frame.body);
    return frame;
}

void AlertSheetFrame::finish(QDialog* sheet, QPushButton* byDefault, const QString& title, int width)
{
    byDefault->setDefault(true);
    byDefault->setFocus();
    sheet->setWindowTitle(title.isEmpty() ? QStringLiteral("Tessaline Upgrade") : title);
    // The layout is activated first, so heightForWidth measures the filled sheet, including the
    // wrapped message.
    sheet->layout()->activate();
    sheet->resize(width, sheet->heightForWidth(width));
}
