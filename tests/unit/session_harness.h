#pragma once
// Whole sessions in memory: the console input is a string, files live in a
// map, and the output is collected.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "driver/host.h"
#include "driver/session.h"
#include "driver/text_source.h"

namespace tav::testing_support {

class MemoryHost final : public Host {
public:
    std::map<std::string, std::string> files;
    std::string output;
    std::string errors;  // the error stream
    bool at_terminal = false;  // standard output and the error stream

    int write_output(std::string_view bytes) override
    {
        output += bytes;
        return 0;
    }
    int write_error(std::string_view bytes) override
    {
        errors += bytes;
        return 0;
    }
    void report_lost_output(std::string_view) override {}
    std::unique_ptr<LineSource> open_script(const std::string& name) override
    {
        auto it = files.find(name);
        if (it == files.end()) return nullptr;
        return std::make_unique<TextLineSource>(it->second);
    }
    std::unique_ptr<LineSource> open_standard_input() override
    {
        return std::make_unique<TextLineSource>(std::string());
    }
    std::unique_ptr<OutputFile> replace_file(const std::string& name) override
    {
        if (name.empty() || name.find('/') != std::string::npos) return nullptr;
        return std::make_unique<File>(files[name]);
    }
    bool output_is_terminal() override { return at_terminal; }
    bool error_is_terminal() override { return at_terminal; }
    // A system command only marks its place in the output.
    int run_command(const std::string& command) override
    {
        output += "<" + command + ">";
        return 0;
    }

private:
    // Takes the file's place when committed.
    class File final : public OutputFile {
    public:
        explicit File(std::string& file) : file_(file) {}
        bool write(std::string_view text) override
        {
            content_ += text;
            return true;
        }
        int commit() override
        {
            file_ = std::move(content_);
            return 0;
        }

    private:
        std::string& file_;
        std::string content_;
    };
};

// Deep evaluations end with "Nesting too deep" well before the end of the
// test's stack.
inline void limit_stack(Session& session)
{
    char here;
    session.evaluator().set_stack_limit(&here, 2u << 20);
}

// Runs a whole session on `input` and returns everything it printed. A
// layout threshold other than the default says when statements are laid
// out before they are evaluated.
inline std::string run_session(MemoryHost& host, const std::string& input,
                               std::uint64_t step_budget = 0,
                               std::optional<std::uint64_t> layout_threshold = std::nullopt)
{
    host.output.clear();
    Requests requests;
    Session session(host, requests);
    session.set_console(std::make_unique<TextLineSource>(input));
    session.evaluator().set_step_budget(step_budget);
    if (layout_threshold) session.evaluator().set_layout_threshold(*layout_threshold);
    limit_stack(session);
    session.run();
    return host.output;
}

}  // namespace tav::testing_support
