/*
 * Maps a storyboard scene identifier to a new page of the matching controller, parented to the
 * given widget. Identifiers are compared exactly, case included, and an unknown one yields nullptr
 * with nothing created.
 */
#include "TUControllers/ReviewHistoryHelp/ReviewHistoryHelpScenes.h"

#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineReviewChangesViewController.h"
#include "TUControllers/ReviewHistoryHelp/TessalineViewHistoryController.h"

namespace ReviewHistoryHelpScenes {

QWidget* create(const QString& identifier, QWidget* parent)
{
    if (identifier == u"ViewHistoryController")
        return new TessalineViewHistoryController(parent);
    if (identifier == u"reviewChangesViewController")
        return new TessalineReviewChangesViewController(parent);
    if (identifier == u"HelpViewController")
        return new TesalineHelpViewController(parent);
    return nullptr;
}

} // namespace ReviewHistoryHelpScenes
