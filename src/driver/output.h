#pragma once
#include <string>
#include <string_view>

#include "driver/host.h"
#include "eval/message_sink.h"

namespace tav {

// Standard output and the error stream in one buffer, so that everything
// comes out in the order it was produced. Flushed before the program waits
// for input or runs a command, and after every line when a person watches
// (output to a terminal).
class Output final : public MessageSink {
public:
    explicit Output(Host& host) : host_(host) {}
    ~Output() { flush(); }

    void write(std::string_view text) override
    {
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) flush();
    }
    void set_flush_every_line(bool on) { flush_every_line_ = on; }
    void line_done()
    {
        if (flush_every_line_) flush();
    }
    void flush()
    {
        if (buffer_.empty()) return;
        host_.write_output(buffer_);
        buffer_.clear();
    }

private:
    static constexpr size_t kFlushSize = 1 << 16;
    Host& host_;
    std::string buffer_;
    bool flush_every_line_ = false;
};

}  // namespace tav
