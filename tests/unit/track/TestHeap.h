// A module heap for the track and car tests: zero-filled blocks counted while live,
// and an allocation that can be told to fail.
#pragma once

#include <cstdlib>
#include <set>
#include <vector>

#include "host/ModuleHeap.h"

class TestHeap {
public:
    TestHeap() {
        Current() = this;
        helpers_.malloc = &Allocate;
        helpers_.free = &Free;
        zv::SetHelpers(&helpers_);
    }
    ~TestHeap() {
        zv::SetHelpers(nullptr);
        Current() = nullptr;
    }
    // The k-th allocation from now (1 = the next one) returns null.
    void FailAllocation(int k) { failAt_ = allocations_ + k; }
    int Allocations() const { return allocations_; }
    size_t LiveBlocks() const { return live_.size(); }
    const std::vector<uint32_t>& Sizes() const { return sizes_; }

private:
    static TestHeap*& Current() {
        static TestHeap* heap = nullptr;
        return heap;
    }
    static void* Allocate(uint32_t size) {
        TestHeap* h = Current();
        ++h->allocations_;
        if (h->allocations_ == h->failAt_) return nullptr;
        void* block = std::calloc(1, size);
        h->live_.insert(block);
        h->sizes_.push_back(size);
        return block;
    }
    static void Free(void* block) {
        if (!block) return;
        TestHeap* h = Current();
        if (h->live_.erase(block) == 0) std::abort();  // not ours, or freed twice
        std::free(block);
    }

    AEEHelperFuncs helpers_{};
    int allocations_ = 0;
    int failAt_ = 0;
    std::set<void*> live_;
    std::vector<uint32_t> sizes_;
};
