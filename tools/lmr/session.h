// One session with the instrument for a command: the instrument chosen on the command line (a
// device path, the first FTDI device, or the built-in simulator), opened and waited for, and
// closed when the command is done.
#pragma once

#include <memory>
#include <string>

#include "lumera/Instrument.h"

namespace Corvane::Lumera::Sim {
class Simulator;
}

namespace Corvane::Lumera::Tool {

struct Options {
    std::string device;      // --device PATH; empty: LUMERA_DEVICE, else the first FTDI device
    bool sim = false;        // --sim: the built-in simulator
    double waitSeconds = 5;  // --wait SECONDS
    bool verbose = false;    // --verbose: a line per item and per file written
    std::string trace;       // --trace FILE: a line per transaction; empty: none
};

class Session {
public:
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Starts the trace (with --trace), opens the instrument and waits for it; on failure
    // prints one line saying why.
    bool Connect();
    // The built-in simulator, when --sim was given (null otherwise).
    Sim::Simulator* simulator() { return sim_.get(); }
    // The instrument, open once Connect returned true.
    Instrument& instrument() { return instrument_; }
    // The token the jobs of this session are cancelled through (InterruptCancels sets it).
    CancelToken& cancel() { return cancel_; }

    // False when a session of this process traced and a line of its trace could not be written.
    static bool TraceWhole();

private:
    Options options_;
    std::unique_ptr<Sim::Simulator> sim_;
    Instrument instrument_;
    CancelToken cancel_;
};

}  // namespace Corvane::Lumera::Tool
