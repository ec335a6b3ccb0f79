#pragma once
#include <string_view>

#include "runtime/messages.h"

namespace tav {

// Where messages go: in the program, standard output or standard error,
// as the output mode says; tests collect them instead.
class MessageSink {
public:
    // One message, a line of its own: `text` comes without its line end.
    virtual void report(Message what, std::string_view text) = 0;

protected:
    ~MessageSink() = default;
};

}  // namespace tav
