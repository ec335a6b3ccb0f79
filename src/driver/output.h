#pragma once
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/host.h"
#include "runtime/faults.h"
#include "runtime/message_sink.h"
#include "runtime/text.h"

namespace tav {

constexpr size_t kResultLineSize = 64;

// One statement's result line, "%18s%.13G\n" with "= ": sixteen blanks,
// "= ", the value to 13 significant digits. Returns the length.
inline size_t format_result_line(double value, char (&text)[kResultLineSize])
{
    if (!std::isfinite(value))
        return static_cast<size_t>(std::snprintf(text, sizeof text, "%18s%.13G\n", "= ", value));
    constexpr std::string_view kLead = "                = ";
    std::memcpy(text, kLead.data(), kLead.size());
    char* end = format_general(text + kLead.size(), text + sizeof text - 1, value, 13);
    *end = '\n';
    return static_cast<size_t>(end + 1 - text);
}

// Standard output and the error stream in one buffer, so that everything
// comes out in the order it was produced. Flushed before the program waits
// for input or runs a command, after every line when a person watches
// (output to a terminal), and when the session is asked to while a
// statement runs.
//
// Once a write has failed, nothing more is written: the output is lost
// from there on, and the attention flag tells the evaluator to stop.
class Output final : public MessageSink {
public:
    explicit Output(Host& host) : host_(host) {}
    ~Output() { flush(); }

    void write(std::string_view text)
    {
        if (error_) return;
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) flush();
    }
    void report(Message what, std::string_view text) override
    {
        if (severity_of(what) == Severity::kError) error_reported_ = true;
        write(text);
        write("\n");
    }
    // Whether any message so far was an error report.
    bool error_reported() const { return error_reported_; }
    void set_flush_every_line(bool on) { flush_every_line_ = on; }
    void line_done()
    {
        if (flush_every_line_) flush();
    }
    void write_result(double value)
    {
        char text[kResultLineSize];
        write(std::string_view(text, format_result_line(value, text)));
    }
    void flush()
    {
        if (buffer_.empty() || error_) return;
        error_ = host_.write_output(buffer_);
        buffer_.clear();
        if (error_) g_attention.store(true);
    }
    // The errno value of the failed write, or 0.
    int error() const { return error_; }

private:
    static constexpr size_t kFlushSize = 1 << 16;
    Host& host_;
    std::string buffer_;
    bool flush_every_line_ = false;
    bool error_reported_ = false;
    int error_ = 0;
};

}  // namespace tav
