/*
 * Opens a replacement file through the host, lets the caller's function fill it, then commits; a
 * failed open or commit is reported and returns false.
 */
#include "driver/write_file.h"

#include <cstring>
#include <memory>

namespace tav {

bool write_file(Host& host, MessageSink& out, const std::string& name,
                const std::function<void(OutputFile&)>& produce)
{
    std::unique_ptr<OutputFile> file = host.replace_file(name);
    if (!file) {
        out.report(Message::kCannotOpen, "can't open: " + name);
        return false;
    }
    // If this throws, commit() is never reached and unwinding destroys `file`.
    produce(*file);
    if (const int error = file->commit()) {
        out.report(Message::kCannotWrite, "can't write: " + name + " (" + std::strerror(error) + ")");
        return false;
    }
    return true;
}

}  // namespace tav
