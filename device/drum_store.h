#pragma once
// Where the simulated viewer's drum lives between two accesses: in the state
// file that several programs share (simulated_viewer.h), or in this
// process's memory (memory_viewer.h). The viewer's driver (viewer_driver.h)
// is one and the same over either, so what a port reads does not depend on
// where the drum is kept.

#include "device/drum_model.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velmora::device {

// The driver calls look() and change() from one thread at a time;
// tryHoldForSequence() may be called from any thread, at any time, and a
// hold may go on any thread.
class DrumStore {
public:
    virtual ~DrumStore() = default;

    // The drum brought up to `nowUs`; nothing is written back, so looking
    // never waits for other programs. Throws std::runtime_error when the
    // store holds no viewer (any more).
    virtual DrumModel look(std::int64_t nowUs) = 0;

    // One change: brings the drum up to `nowUs`, lets `change` act on it and
    // keeps the result, with no other change, of this program or another, in
    // between. Throws std::runtime_error when the store cannot be read or
    // written; nothing is kept then.
    virtual void change(std::int64_t nowUs, const std::function<void(DrumModel&)>& change) = 0;

    // One try at holding the viewer for a whole port sequence: the hold,
    // kept until its last copy goes, or null while another holder has it.
    // Throws std::runtime_error when the store refuses for another reason.
    virtual std::shared_ptr<void> tryHoldForSequence() = 0;

    // The viewer in words, as it reads after "the simulated viewer": the
    // state file's path, or "in memory".
    virtual std::string name() const = 0;
};

}  // namespace velmora::device
