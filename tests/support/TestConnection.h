// The data layer's connection settings for a test's own database on the private server.
#pragma once

#include "data/Connection.h"
#include "tests/support/TestDatabase.h"

namespace orvanel::test {

inline data::ConnectionSettings SettingsFor(const TestDatabase& db,
                                            const ServerFacts& server = Server()) {
    data::ConnectionSettings settings;
    settings.user = server.user;
    settings.password = server.password;
    settings.server = server.host;
    settings.port = server.port;
    settings.database = db.Name();
    settings.connectTimeout = 10;
    return settings;
}

}  // namespace orvanel::test
