#include <gtest/gtest.h>

#include <cerrno>

#include "net/MSocketSupport.h"

namespace tarn {
namespace {

TEST(MSocketSupportTest, ErrorTextsFollowTheFixedTable) {
    struct Case {
        int32_t number;
        const char* text;
    } cases[] = {
        {10004, "Interrupted function call."},
        {10024, "Too many open files."},
        {10035, "Resource temporarily unavailable."},
        {10047, "Address family not supported by protocol family."},
        {10048, "Address already in use."},
        {10049, "Cannot assign requested address."},
        {10053, "Software caused connection abort."},
        {10054, "Connection closed by Remote server."},
        {10058, "Cannot send after socket shutdown."},
        {10061, "Connection refused."},
        {10093, "Successful WSAStartup not yet performed."},
        {10107, "System call failure."},
        {11004, "Valid name, no data record of requested type."},
        {0, "Unknown error."},
        {10059, "Unknown error."},
        {40006, "Unknown error."},
    };
    for (const Case& c : cases) EXPECT_EQ(MSocketSupport::ErrorDescription(c.number), c.text) << c.number;
}

TEST(MSocketSupportTest, SystemErrorsMapToWindowsSocketsNumbers) {
    struct Case {
        int errnoValue;
        int32_t number;
    } cases[] = {
        {EINTR, 10004},       {EACCES, 10013},       {EINVAL, 10022},        {EMFILE, 10024},
        {EWOULDBLOCK, 10035}, {EAGAIN, 10035},       {EINPROGRESS, 10036},   {ENOTSOCK, 10038},
        {EADDRINUSE, 10048},  {EADDRNOTAVAIL, 10049}, {ENETUNREACH, 10051},  {ECONNABORTED, 10053},
        {ECONNRESET, 10054},  {ENOBUFS, 10055},      {ENOTCONN, 10057},      {EPIPE, 10058},
        {ETIMEDOUT, 10060},   {ECONNREFUSED, 10061}, {EHOSTUNREACH, 10065},  {ENOENT, 10107},
    };
    for (const Case& c : cases) EXPECT_EQ(MSocketSupport::ErrorNumberFromErrno(c.errnoValue), c.number) << c.errnoValue;
}

}  // namespace
}  // namespace tarn
