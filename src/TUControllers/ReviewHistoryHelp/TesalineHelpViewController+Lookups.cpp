#include "TUControllers/ReviewHistoryHelp/TesalineHelpViewController.h"

#include "TUAppdelegate/Globals.h"
#include "TUHelpers/CloudSession/CloudRequest.h"
#include "TUModels/ConfigurationRecords.h"

namespace {

// What a lookup does with its value: the links take none as none; the support address keeps
// the configured (or earlier) one unless the cloud names a real one, so no e-mail ever goes
// out without a recipient.
enum class Keep { asSent, unlessEmpty };

// The answer is the process's, not the page's: a reply that comes after the user left the
// page still sets the address, for the next page to use.
void lookUp(const CloudRequest::Site& site, const QString& name, OptString* target, Keep keep)
{
    if (!g_authenticated)
        return;
    CloudRequest::start(site, CloudRequest::namedConfiguration(name), nullptr, [site, target, keep](const CallResult<HttpReply>& result) {
        if (auto error = CloudRequest::failureOf(result)) {
            CloudRequest::report(site, *error);
            return;
        }
        const HttpReply& reply = result.value();
        QList<StructGetFromPelAppConfig> records;
        if (auto failure = JsonCoding::decodeInto(reply.body, records)) {
            CloudRequest::logError(site, failure->description());
            return;
        }
        if (records.isEmpty()) {
            CloudRequest::logError(site, QStringLiteral("the configuration has no value of this name"));
            return;
        }
        GetFromPelAppConfig = records;
        const OptString value = records.first().Value;
        if (keep == Keep::unlessEmpty && (!value || value->trimmed().isEmpty()))
            return;
        *target = value;
    });
}

} // namespace

void TesalineHelpViewController::callApiGetUserGuideLink()
{
    lookUp(TU_CLOUD_SITE("callApiGetUserGuideLink()"), QStringLiteral("USUserGuideLink"), &g_UserGuideLink,
           Keep::asSent);
}

void TesalineHelpViewController::callApiGetFaqLink()
{
    lookUp(TU_CLOUD_SITE("callApiGetFaqLink()"), QStringLiteral("USFAQLink"), &g_FaqLink, Keep::asSent);
}

void TesalineHelpViewController::callApiGetNeedHelpEmailAddress()
{
    lookUp(TU_CLOUD_SITE("callApiGetNeedHelpEmailAddress()"), QStringLiteral("PelSupportEmail"),
           &g_HELPEMAILADDR, Keep::unlessEmpty);
}
