// The floor of the script benchmark: only formats and writes result lines,
// the same "%18s%.13G\n" lines the calculator prints, one per double read
// from standard input (native binary doubles), in 64 KiB writes.

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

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

}  // namespace

int main()
{
    constexpr size_t kFlushSize = 1 << 16;
    std::string out;
    out.reserve(kFlushSize + 64);
    char line[64];
    for (double v : read_values()) {
        int n = std::snprintf(line, sizeof line, "%18s%.13G\n", "= ", v);
        out.append(line, static_cast<size_t>(n));
        if (out.size() >= kFlushSize) {
            write_all(out);
            out.clear();
        }
    }
    write_all(out);
    return 0;
}
