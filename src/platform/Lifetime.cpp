#include "platform/Lifetime.h"

#include "platform/EventLoop.h"

namespace tarn {

void Lifetime::Post(EventLoop& loop, std::function<void()> call) const {
    loop.Post([token = Watch(), call = std::move(call)] {
        if (!token.Gone()) call();
    });
}

}  // namespace tarn
