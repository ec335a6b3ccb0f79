#pragma once
// The sessions that the fault and allocation sweeps run again and again: a
// handful of scripts that between them open, read, write and close files,
// start commands and put out more than the output buffer holds. Each
// writes a file once at most, so that a file that could not be replaced
// must end the run as it was.

#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "sandbox/sandbox_host.h"
#include "test_allocator.h"

namespace tav::sweeps {

struct Script {
    std::string name;
    std::string console;
    sandbox::Files files;
    // As at a terminal: the output of every line is a write of its own.
    bool flush_every_line = true;
};

const std::vector<Script>& sweep_scripts();

// For the names of failing cases.
inline void PrintTo(const Script& script, std::ostream* out) { *out << script.name; }

struct Outcome {
    int status = 0;
    std::string escaped;  // what an exception that left the run said
    std::unique_ptr<sandbox::SandboxHost> host;  // what the run did
    testing_allocator::Tally allocations;        // from the start of the session to its end
};

// One whole session over the sandbox with `faults` injected and the
// allocations of the session (its console included) made by `allocations`.
Outcome run_script(const Script& script, sandbox::FaultPlan faults = {},
                   testing_allocator::Plan allocations = {});

// "status N", then `rest`.
inline std::string status_text(int status, const char* rest = "")
{
    std::string text = "status ";
    text += std::to_string(status);
    text += rest;
    return text;
}

// Whether `text` starts with `head`.
inline bool starts_with(const std::string& text, const std::string& head)
{
    return text.compare(0, head.size(), head) == 0;
}

}  // namespace tav::sweeps
