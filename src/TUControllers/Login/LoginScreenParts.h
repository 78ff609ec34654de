#pragma once

// The parts the login window's screens are made of: labels that never read markup, the
// window's buttons with their focus ring and disabled look, entry fields, and a centred
// column for a screen's content.

#include <QFont>
#include <QString>

class QColor;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
class QWidget;

namespace LoginScreenParts {

QColor blue();
QString focusRing();
QLabel* plainLabel(const QString& text, QWidget* parent, qreal pointSize = 0, QFont::Weight weight = QFont::Normal);
QPushButton* primaryButton(const QString& title, const QString& name, QWidget* parent);
QPushButton* secondaryButton(const QString& title, const QString& name, QWidget* parent);
QPushButton* linkButton(const QString& title, const QString& name, QWidget* parent);
QLineEdit* field(const QString& name, const QString& accessibleName, const QString& placeholder, QWidget* parent);
// A column of fixed width centred in the screen.
QVBoxLayout* centredColumn(QWidget* screen, int width);

} // namespace LoginScreenParts
