// The entry points the program resolves when it loads the network module.

#include "socketlinks.h"

extern "C" Q_DECL_EXPORT int cirrolink_network_version()
{
    return ServerLinkInterfaceVersion;
}

extern "C" Q_DECL_EXPORT ServerLinks *cirrolink_network_links()
{
    return makeSocketLinks().release();
}
