// The lean host: the least a host can be while the module runs on it.  Its
// host_context, service directory and group marks are laid out as the host
// lays them out (the context's services at 0, group marks at 8; 64 groups of
// 32 slots), and its one service, the setting getter, does nothing but write
// the answer into the cell: no records, no counts, no per-thread state.  The
// module and the required-work floor are timed on it, so that what separates
// them is the module's own work.
//
// It serves the format calls only: the module is bound on the stand-in host
// (the catalogue asks for memory) and then handed this context through
// mcn_main.  Any other service, and the allocator, end the program.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "corpus_file.h"
#include "turns.h"

namespace lean {

class host {
public:
    host();
    host(const host &) = delete;
    host &operator=(const host &) = delete;

    // The host_context to hand to mcn_main.
    void *context() { return context_bytes_; }

private:
    struct allocator_object {
        void *alloc;
    };

    alignas(8) uint8_t context_bytes_[96];
    void *slots_[64][32];
    void *groups_[64];
    uint8_t marks_[64];
    allocator_object allocator_;
};

// The answers every lean host gives, on every thread: SETTING_DBCS and
// SETTING_DBCS_TYPE.  Set only while no format call runs.
void answer(uint8_t dbcs, int32_t dbcs_type);

// A contestant of the runs in turns that makes one pass over `values` on the
// lean host, which answers double-byte mode on and `dbcs_type` before each
// run.
contestant contestant_on(const std::string &name, int32_t dbcs_type, const corpus &values,
                         std::function<void()> pass);

}  // namespace lean
