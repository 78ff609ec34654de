#pragma once

// The storyboard scenes of the review changes, history and help pages.

#include <QString>

class QWidget;

namespace ReviewHistoryHelpScenes {

// A new page for "reviewChangesViewController", "ViewHistoryController" or
// "HelpViewController"; nullptr for any other identifier.
QWidget* create(const QString& identifier, QWidget* parent = nullptr);

} // namespace ReviewHistoryHelpScenes
