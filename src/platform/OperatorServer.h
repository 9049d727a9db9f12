#pragma once
#include <functional>
#include <map>
#include <string>

#include "platform/OperatorMessage.h"

namespace tarn {

class EventLoop;

// Serves second starts on the instance socket, from the event loop: accepts a
// connection of the same user, reads its request up to the client's end of
// sending, hands it to the handler and sends the handler's reply back before
// closing. The handler may run the loop nested (a command that waits), so
// further connections are served meanwhile.
class OperatorServer {
public:
    using Handler = std::function<OperatorMessage(const OperatorMessage& request)>;

    // Largest request accepted; a larger one is dropped unanswered.
    static constexpr size_t MaxRequestBytes = 1 << 20;

    OperatorServer(EventLoop& loop, int listenFd, Handler handler);
    ~OperatorServer();
    OperatorServer(const OperatorServer&) = delete;
    OperatorServer& operator=(const OperatorServer&) = delete;

    // Stops accepting; requests already taken are still answered.
    void StopListening();

private:
    struct Connection {
        std::string input;
        std::string output;
    };

    void Accept();
    void Read(int fd);
    void Answer(int fd);
    void Write(int fd);
    void Drop(int fd);

    EventLoop& loop_;
    int listenFd_;
    Handler handler_;
    std::map<int, Connection> connections_;
};

}  // namespace tarn
