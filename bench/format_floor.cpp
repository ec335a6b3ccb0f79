// The floor of the script benchmark: only formats and writes result lines,
// one per double read from standard input (native binary doubles), in
// 64 KiB writes. The lines are made by the calculator's own formatting
// (std::to_chars), or with --printf by printf's "%18s%.13G\n".

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "driver/output.h"

namespace {

std::vector<double> read_values()
{
    std::string bytes;
    char block[1 << 16];
    for (ssize_t n; (n = ::read(STDIN_FILENO, block, sizeof block)) > 0;)
        bytes.append(block, static_cast<size_t>(n));
    std::vector<double> values(bytes.size() / sizeof(double));
    bytes.copy(reinterpret_cast<char*>(values.data()), values.size() * sizeof(double));
    return values;
}

void write_all(const std::string& text)
{
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        ssize_t n = ::write(STDOUT_FILENO, p, left);
        if (n <= 0) return;
        p += n;
        left -= static_cast<size_t>(n);
    }
}

size_t printf_line(double value, char (&line)[tav::kResultLineSize])
{
    return static_cast<size_t>(std::snprintf(line, sizeof line, "%18s%.13G\n", "= ", value));
}

}  // namespace

int main(int argc, char** argv)
{
    const bool with_printf = argc > 1 && std::strcmp(argv[1], "--printf") == 0;
    constexpr size_t kFlushSize = 1 << 16;
    std::string out;
    out.reserve(kFlushSize + tav::kResultLineSize);
    char line[tav::kResultLineSize];
    for (double v : read_values()) {
        size_t n = with_printf ? printf_line(v, line) : tav::format_result_line(v, line);
        out.append(line, n);
        if (out.size() >= kFlushSize) {
            write_all(out);
            out.clear();
        }
    }
    write_all(out);
    return 0;
}
