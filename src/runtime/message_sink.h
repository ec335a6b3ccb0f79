#pragma once
#include <string_view>

namespace tav {

// Where evaluation-time reports go. In the program this is standard output
// (the error stream shares it); tests collect the text instead.
class MessageSink {
public:
    virtual void write(std::string_view text) = 0;

protected:
    ~MessageSink() = default;
};

}  // namespace tav
