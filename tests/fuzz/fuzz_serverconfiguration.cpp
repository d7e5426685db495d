// The server list as ServerConfiguration fetches and applies it: a JSON
// object naming the servers, from the address the main settings give, here
// a server on loopback.
//
// Whatever the list: no crash or hang; the fetch ends; and no address it
// names reaches a server it may not: the subscription server (which gets
// passwords) is https or http to this machine, the quote proxy an http or
// https address, the data-services server that or a bare host[:port].

#include "fuzzsupport.h"

#include <serverconfiguration.h>
#include <settings.h>
#include <utilities.h>

namespace {

FuzzSupport::LoopbackHttp &server()
{
    static FuzzSupport::LoopbackHttp instance;
    return instance;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    FuzzSupport::start(argc, argv, FuzzSupport::App::Core);
    Utilities::checkSaveLocation();
    Settings settings(Utilities::getMainSettingsFilePath());
    settings.setValue(QStringLiteral("serverListAddress"), server().address() + QStringLiteral("/servers_2.1.json"));
    settings.sync();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    server().serve("/servers_2.1.json", QByteArray(reinterpret_cast<const char *>(data), int(size)));
    ServerConfiguration configuration;
    configuration.getServerList();
    FUZZ_CHECK(FuzzSupport::spinUntil([&configuration] { return configuration.isServerListHandled(); }));
    FUZZ_CHECK(ServerConfiguration::isAcceptableSubscriptionServer(configuration.getSubscriptionServerAddress()));
    FUZZ_CHECK(ServerConfiguration::isAcceptableWebServiceAddress(configuration.getPullServerAddress(), false));
    FUZZ_CHECK(ServerConfiguration::isAcceptableWebServiceAddress(configuration.getDataServicesServerAddress(), true));
    return 0;
}
