// The host's count of changes of who is joined to whom, where the host keeps
// one. Only some hosts do, so the module refers to it weakly: a host without
// it still loads the module, and the callers then find the stack's members by
// walking its docks and attachments every frame instead.
#pragma once

namespace stack {

class StackGeneration {
public:
    // The host's counter when the host provides one.
    static StackGeneration FromHost();
    // No counter: every question is answered by a walk (a host without it,
    // and the tests of that path).
    static StackGeneration None() { return StackGeneration(nullptr); }

    bool Available() const { return read_ != nullptr; }
    // The host's generation now; 0 without a counter (a real one is never 0
    // once a vessel exists).
    unsigned long long Now() const { return read_ != nullptr ? read_() : 0; }
    // True when stamp, a value of Now() taken earlier, still holds: the host
    // counts and nothing joined, parted, was made or deleted since. Always
    // false without a counter, and for the stamp 0 (never taken).
    bool Unchanged(unsigned long long stamp) const { return stamp != 0 && read_ != nullptr && read_() == stamp; }

private:
    explicit StackGeneration(unsigned long long (*read)()) : read_(read) {}
    unsigned long long (*read_)();
};

}  // namespace stack
