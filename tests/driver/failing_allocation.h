// Allocation failure on demand, for a test executable that links
// failing_allocation.cpp (its operator new and calloc replace the library's for the whole
// executable, the driver's objects and the loaded plug-ins included).
//
// While a FailingAllocation is alive, the allocation that comes `skip`
// allocations after it is made fails once, as an exhausted heap fails: the
// throwing forms of operator new throw std::bad_alloc, the nothrow forms and calloc return
// null. Every other allocation succeeds.
#pragma once

namespace qvtest {

class FailingAllocation {
public:
    explicit FailingAllocation(long skip);
    ~FailingAllocation();
    FailingAllocation(const FailingAllocation&) = delete;
    FailingAllocation& operator=(const FailingAllocation&) = delete;

    // Whether the allocation was made to fail; false when fewer came.
    bool Failed() const;
};

}  // namespace qvtest
