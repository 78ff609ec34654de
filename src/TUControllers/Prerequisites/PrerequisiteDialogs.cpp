/*
 * Builds the standard dialogs as non-modal warning boxes passed to SheetQueue::open. Each box
 * deletes itself when closed, and its answer reaches the caller from the box's finished signal, so
 * no call here waits for the user.
 */
#include "TUControllers/Prerequisites/PrerequisiteDialogs.h"
#include "TUExtensions/MessageBoxText.h"
#include "TUExtensions/SheetQueue.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>

namespace {

QMessageBox* warningBox(QWidget* window, const QString& header, const QString& body)
{
    auto* box = new QMessageBox(window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    // The bodies name downloaded files and quote what programs said.
    MessageBoxText::setPlain(box, header, body);
    return box;
}

} // namespace

PrerequisiteDialogs PrerequisiteDialogs::standard(QWidget* window)
{
    // The window may be gone before a question is asked; the QPointer then gives a null parent
    // instead of a dangling one.
    QPointer<QWidget> owner(window);
    PrerequisiteDialogs dialogs;
    dialogs.askOkCancel = [owner](const QString& header, const QString& body, std::function<void(bool)> answer) {
        QMessageBox* box = warningBox(owner, header, body);
        QPushButton* cancel = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        box->addButton(QStringLiteral("Ok"), QMessageBox::AcceptRole);
        // The handler uses the box as its context, so it goes away with the box.
        QObject::connect(box, &QMessageBox::finished, box,
                         [box, cancel, answer](int) { answer(box->clickedButton() == cancel || !box->clickedButton()); });
        SheetQueue::open(box);
    };
    dialogs.failure = [owner](const QString& header, const QString& body, bool retryAllowed,
                              std::function<void(bool)> answer) {
        QMessageBox* box = warningBox(owner, header, body);
        // With retryAllowed false there is no Retry button, so retry stays null and every way of
        // closing answers false.
        QPushButton* retry = retryAllowed ? box->addButton(QStringLiteral("Retry"), QMessageBox::AcceptRole) : nullptr;
        box->addButton(QStringLiteral("Exit"), QMessageBox::RejectRole);
        QObject::connect(box, &QMessageBox::finished, box, [box, retry, answer](int) {
            answer(retry && box->clickedButton() == retry);
        });
        SheetQueue::open(box);
    };
    dialogs.quit = [] { QCoreApplication::exit(0); };
    return dialogs;
}
