/*
 * Checks that ConnectFirst tries only the head of an address list, by chaining a refused loopback
 * address in front of one where a controller listens.
 */
#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <gtest/gtest.h>

#include "platform/Socket.h"
#include "platform/posix/SocketPosix.h"
#include "testctl/Controller.h"

using testctl::Controller;
using testctl::Script;

TEST(Socket, AFailedConnectIsNotRetriedOnTheNextAddress) {
    // Two addresses: nothing listens at the first, the controller at the second.
    Controller ctl(Script().hold());
    ctl.start();
    sockaddr_in refused{};
    refused.sin_family = AF_INET;
    refused.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    refused.sin_port = htons(1);
    sockaddr_in listening = refused;
    listening.sin_port = htons(static_cast<uint16_t>(ctl.port()));
    addrinfo second{};
    second.ai_family = AF_INET;
    second.ai_socktype = SOCK_STREAM;
    second.ai_addrlen = sizeof listening;
    second.ai_addr = reinterpret_cast<sockaddr*>(&listening);
    // Copying keeps family, type and length the same, so only the address and the link differ. The
    // call on first must fail even though ai_next leads to an address that accepts, as the direct
    // call on second proves.
    addrinfo first = second;
    first.ai_addr = reinterpret_cast<sockaddr*>(&refused);
    first.ai_next = &second;
    EXPECT_LT(platform::ConnectFirst(&first), 0);
    int sd = platform::ConnectFirst(&second);
    EXPECT_GE(sd, 0);
    platform::CloseSocket(sd);
    ctl.stop();
}
