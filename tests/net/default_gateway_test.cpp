// The default gateway as the routing table names it.
#include "net/default_gateway.h"

#include <gtest/gtest.h>

#include "net/resolve.h"

namespace vask::net {
namespace {

// The column header line of the routing table; every case's rows are appended after it, so the
// parser has to pass over it before the first route.
const char* const kHeader =
    "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";

std::string gateway_in(const std::string& rows) {
    return format_dotted(default_gateway_in_route_table(kHeader + rows));
}

TEST(DefaultGateway, TheBestDefaultRouteWins) {
    struct Case {
        const char* what;
        std::string rows;
        const char* gateway;
    } cases[] = {
        {"one default route",
         "eth0\t00000000\t014D0A0A\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t004D0A0A\t00000000\t0001\t0\t0\t0\t00FFFFFF\t0\t0\t0\n",
         "10.10.77.1"},
        {"the lowest metric",
         "wlan0\t00000000\t0101A8C0\t0003\t0\t0\t600\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0100000A\t0003\t0\t0\t100\t00000000\t0\t0\t0\n",
         "10.0.0.1"},
        {"a route that is down", "eth0\t00000000\t0100000A\t0002\t0\t0\t0\t00000000\t0\t0\t0\n", "0.0.0.0"},
        {"no gateway flag", "eth0\t00000000\t0100000A\t0001\t0\t0\t0\t00000000\t0\t0\t0\n", "0.0.0.0"},
        {"not a default route", "eth0\t0000000A\t0100000A\t0003\t0\t0\t0\t000000FF\t0\t0\t0\n", "0.0.0.0"},
        {"a damaged row, then a good one",
         "eth0\t00000000\tZZ\t0003\t0\t0\t0\t00000000\t0\t0\t0\n"
         "eth0\t00000000\t0100000A\t0003\t0\t0\t0\n"
         "eth1\t00000000\t0200000A\t0003\t0\t0\t5\t00000000\t0\t0\t0",
         "10.0.0.2"},
        {"only loopback", "", "0.0.0.0"},
    };
    // In the damaged case, two rows are passed over: the one whose gateway is ZZ, and the one cut
    // off after seven columns. The last row still counts although it lacks a final line end.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(gateway_in(c.rows), c.gateway);
    }
    // Input without even the header line also yields zero.
    EXPECT_EQ(default_gateway_in_route_table(""), 0u);
}

}  // namespace
}  // namespace vask::net
