#pragma once
#include <functional>
#include <string>

#include "driver/host.h"
#include "runtime/message_sink.h"

namespace tav {

// How a command writes a file: what `produce` writes replaces the file
// `name` whole, or, when anything fails, the file stays as it was and `out`
// says why ("can't open: NAME" when it cannot be made, "can't write: NAME
// (reason)" when the writing fails). True when the file was written.
bool write_file(Host& host, MessageSink& out, const std::string& name,
                const std::function<void(OutputFile&)>& produce);

}  // namespace tav
