#include "TUExtensions/MessageBoxText.h"

#include <QLabel>
#include <QMessageBox>

namespace MessageBoxText {

void setPlain(QMessageBox* box, const QString& text, const QString& informativeText)
{
    box->setTextFormat(Qt::PlainText);
    box->setText(text);
    box->setInformativeText(informativeText);
    if (informativeText.isEmpty())
        return;
    // The box makes that label on the first informative text; it is found by what it shows,
    // not by a name Qt may change.
    for (QLabel* label : box->findChildren<QLabel*>()) {
        if (label->text() == informativeText)
            label->setTextFormat(Qt::PlainText);
    }
}

} // namespace MessageBoxText
