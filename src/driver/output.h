#pragma once
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/host.h"
#include "runtime/attention.h"
#include "runtime/message_sink.h"
#include "runtime/text.h"

namespace tav {

constexpr size_t kResultLineSize = 64;

// One statement's result line, "%18s%.13G\n" with "= ": sixteen blanks,
// "= ", the value to 13 significant digits. Returns the length.
inline size_t format_result_line(double value, char (&text)[kResultLineSize])
{
    constexpr std::string_view kLead = "                = ";
    std::memcpy(text, kLead.data(), kLead.size());
    char* end = format_value(text + kLead.size(), text + sizeof text - 1, value);
    *end = '\n';
    return static_cast<size_t>(end + 1 - text);
}

// A value alone, as plain output prints it: "%.13G\n".
inline size_t format_plain_value(double value, char (&text)[kResultLineSize])
{
    char* end = format_value(text, text + sizeof text - 1, value);
    *end = '\n';
    return static_cast<size_t>(end + 1 - text);
}

// Standard output and the messages in one buffer, so that everything
// comes out in the order it was produced. The messages share standard
// output, as the error stream does. In plain output they go to the error
// stream instead, each after where its line came from ("calc.txt:3: "),
// and a value is printed alone; the buffer is put out whenever the stream
// changes. Flushed before the program waits for input or runs a command,
// after every line when a person watches (output to a terminal), and when
// the session is asked to while a statement runs.
//
// At a terminal, a message shows the control bytes of the names it echoes
// escaped ("\033"), so that a name cannot act on the terminal; to a pipe
// or a file it is written byte for byte.
//
// Once a write to standard output has failed, nothing more is written:
// the output is lost from there on, and `attention` is raised so that the
// session ends the run soon, also in the middle of a statement. A failed
// write to the error stream loses only what it held.
class Output final : public MessageSink {
public:
    Output(Host& host, AttentionFlag& attention)
        : host_(host),
          attention_(attention),
          output_is_terminal_(host.output_is_terminal()),
          error_is_terminal_(host.error_is_terminal())
    {
    }
    ~Output() { flush(); }

    void set_plain(bool on) { plain_ = on; }
    bool plain() const { return plain_; }

    void write(std::string_view text) { append(Stream::kOutput, text); }
    // Output that may hold a name as it was given (!HELP of an unknown
    // topic): escaped at a terminal as messages are, but for its line ends.
    void write_names(std::string_view text) { append_shown(Stream::kOutput, text, true); }
    void report(Message what, std::string_view text) override
    {
        if (severity_of(what) == Severity::kError) error_reported_ = true;
        const Stream stream = plain_ ? Stream::kError : Stream::kOutput;
        if (plain_ && origin_shown_) append_origin();
        append_shown(stream, text, false);
        append(stream, "\n");
    }
    // Whether any message so far was an error report.
    bool error_reported() const { return error_reported_; }

    // Where the line being processed came from, for plain output: the name
    // of its source, and its line there (0: the source as a whole). A
    // line that a person typed at the terminal is named by nothing.
    void set_origin(std::string_view name, std::uint64_t line)
    {
        origin_name_.assign(name);
        origin_line_ = line;
        origin_shown_ = true;
        // Room for a message about the line once memory has run out.
        const size_t room = name.size() * kEscapedByteSize + kMessageRoom;
        if (buffer_.capacity() < room) buffer_.reserve(room);
    }
    void clear_origin() { origin_shown_ = false; }

    void set_flush_every_line(bool on) { flush_every_line_ = on; }
    void line_done()
    {
        if (flush_every_line_) flush();
    }
    void write_result(double value)
    {
        char text[kResultLineSize];
        write(std::string_view(text, plain_ ? format_plain_value(value, text)
                                            : format_result_line(value, text)));
    }
    void flush()
    {
        if (buffer_.empty() || error_) return;
        if (stream_ == Stream::kError) {
            host_.write_error(buffer_);
        } else {
            error_ = host_.write_output(buffer_);
            if (error_) attention_.raise();
        }
        buffer_.clear();
    }
    // The errno value of the failed write to standard output, or 0.
    int error() const { return error_; }

private:
    enum class Stream { kOutput, kError };
    static constexpr size_t kFlushSize = 1 << 16;
    static constexpr size_t kMessageRoom = 128;  // a line number and the longest fatal message

    void append(Stream stream, std::string_view text)
    {
        if (error_) return;
        if (stream != stream_) {
            flush();
            stream_ = stream;
        }
        buffer_.append(text);
        if (buffer_.size() >= kFlushSize) flush();
    }
    void append_shown(Stream stream, std::string_view text, bool keep_line_feeds)
    {
        const bool terminal = stream == Stream::kOutput ? output_is_terminal_ : error_is_terminal_;
        if (!terminal) return append(stream, text);
        for_each_escaped_piece(text, keep_line_feeds,
                               [&](std::string_view piece) { append(stream, piece); });
    }
    // Appended piece by piece: after "Out of memory" nothing may allocate.
    void append_origin()
    {
        append_shown(Stream::kError, origin_name_, false);
        append(Stream::kError, ":");
        if (origin_line_ != 0) {
            char digits[24];
            char* end = std::to_chars(digits, digits + sizeof digits, origin_line_).ptr;
            append(Stream::kError, std::string_view(digits, static_cast<size_t>(end - digits)));
            append(Stream::kError, ":");
        }
        append(Stream::kError, " ");
    }

    Host& host_;
    AttentionFlag& attention_;
    const bool output_is_terminal_;
    const bool error_is_terminal_;
    std::string buffer_;
    Stream stream_ = Stream::kOutput;  // where the buffer goes
    bool plain_ = false;
    bool flush_every_line_ = false;
    bool error_reported_ = false;
    int error_ = 0;
    std::string origin_name_;
    std::uint64_t origin_line_ = 0;
    bool origin_shown_ = false;
};

}  // namespace tav
