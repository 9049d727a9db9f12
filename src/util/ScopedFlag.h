#pragma once

namespace tarn {

// Sets a flag for the length of a scope and clears it when the scope ends,
// however it ends (return or exception). Marks work in progress, such as a
// request being dispatched, for code that runs nested meanwhile.
class ScopedFlag {
public:
    explicit ScopedFlag(bool& flag) : flag_(flag) { flag_ = true; }
    ~ScopedFlag() { flag_ = false; }
    ScopedFlag(const ScopedFlag&) = delete;
    ScopedFlag& operator=(const ScopedFlag&) = delete;

private:
    bool& flag_;
};

}  // namespace tarn
