// The shared state of the floors above the platform that the tests must leave as they found it
// (see SharedState.h). Linked as an object into the test programs above the model.

#include <sstream>

#include "online/MNWebService.h"
#include "tests/support/SharedState.h"

namespace {

testsupport::SharedStateReading webServiceSettings() {
    // Until something uses the shared service it holds what it is made with: no configuration and
    // the default limits. Looking must not make it.
    MNWebService* service = MNWebService::sharedServiceIfMade();
    const auto configuration = service ? service->configuration() : nullptr;
    std::ostringstream installed;
    if (configuration)
        installed << static_cast<const void*>(configuration.get()) << " host " << configuration->host()
                  << " storage " << configuration->storageHost() << " tokens " << configuration->tvmHost()
                  << " contacts " << configuration->contactsHost();
    else
        installed << "none";
    const MNWebServiceLimits limits = service ? service->limits() : MNWebServiceLimits{};
    std::ostringstream limitsText;
    limitsText << "data " << limits.dataTimeout << "s, document " << limits.resourceTimeout << "s, reply "
               << limits.replyTimeout << "s, low speed " << limits.downloadLowSpeed << ", reply bytes "
               << limits.maxReplyBytes << ", download bytes " << limits.maxDownloadBytes << ", authority "
               << limits.trustedCAFile.string();
    return {{"configuration", installed.str()}, {"limits", limitsText.str()}};
}

[[maybe_unused]] const bool watched =
    (testsupport::watchSharedState("web service", webServiceSettings), true);

} // namespace
