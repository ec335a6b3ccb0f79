// Runs the real binary on every case of the *.cases files in this folder,
// and on the large cases built in large_cases.cpp, and compares its whole
// output and exit status.
//
//   e2e_tests [gtest options]            runs the cases
//   e2e_tests --write-seeds DIR [BYTES]  writes the console input of every
//                                        case, cut to BYTES (default 4096),
//                                        into DIR: the fuzzer's seeds
//
// A case file holds cases, each started by a line "=== name", followed by
// sections, each started by a line "--- kind [argument]":
//
//   --- input             the console input: every line as written, each
//                         ended by a line feed
//   --- input noeol       the same, but the last line has no line feed
//   --- output            everything the program prints after the start-up
//                         banner; the text between this line and the next
//                         section, without its final line feed (so an
//                         output that ends with a line feed ends with an
//                         empty line here)
//   --- status N          the expected exit status (default 255; 128 plus
//                         the signal's number when a signal ended the run)
//   --- file NAME         a file put in the case's folder before the run
//                         ("noeol": its last line has no line feed); NAME
//                         may name subfolders, which are made
//   --- expect-file NAME  a file expected in the folder after the run
//   --- no-file NAME      a file that must not be in the folder after the run
//   --- limit-as MIB      run under an address-space limit (skipped in
//                         sanitizer builds, which cannot run under one)
//   --- limit-fsize BYTES run under a file-size limit
//   --- ignore-signals NAME...
//                         start the program with these signals ignored
//                         (TERM, HUP, INT, PIPE, XFSZ); all others have
//                         their default action
//   --- stdout TARGET     standard output goes to TARGET instead: /dev/full,
//                         "broken-pipe" (a pipe nobody reads) or a file of
//                         the case's folder. The error stream the program
//                         is started with stays the runner's pipe, and
//                         "output" is what arrives there (no banner)
//   --- signal NAME       once standard output (the pipe or the file) holds
//                         the text of this section, send the signal NAME;
//                         several of these are sent in turn
//   --- timeout SECONDS   (default 30)
//
// "expect-file" may add "noeol" as "file" does. "input", "output", "file"
// and "expect-file" may add the word "escaped":
// then \n \t \r \0 \\ and \xHH stand for their characters. Lines outside
// cases that begin with "#" are comments. Empty lines at the end of a case
// separate it from the next one and belong to no section. Each case runs
// in a fresh folder, which is its working directory.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/version.h"
#include "e2e_case.h"

namespace fs = std::filesystem;

namespace {

const std::string kBanner = tav::kBanner;

int signal_number(const std::string& name)
{
    static const std::map<std::string, int> kNames = {
        {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"INT", SIGINT}, {"PIPE", SIGPIPE},
        {"XFSZ", SIGXFSZ}, {"USR1", SIGUSR1}};
    auto it = kNames.find(name);
    if (it == kNames.end()) {
        ADD_FAILURE() << "unknown signal " << name;
        return 0;
    }
    return it->second;
}

std::string unescape(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        char c = s[++i];
        switch (c) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '0': out += '\0'; break;
        case '\\': out += '\\'; break;
        case 'x':
            if (i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                i += 2;
            }
            break;
        default: out += '\\'; out += c; break;
        }
    }
    return out;
}

std::string show(const std::string& s)
{
    std::string out;
    for (unsigned char c : s) {
        if (c == '\n') out += "\\n\n";
        else if (c == '\\') out += "\\\\";
        else if (c < 32 || c >= 127) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else out += static_cast<char>(c);
    }
    return out;
}

struct Section {
    std::string kind, arg;
    bool escaped = false;
    bool noeol = false;  // the last line has no line feed
    std::vector<std::string> lines;
};

void apply(Case& c, const Section& s)
{
    auto joined = [&](bool final_newline) {
        std::string text;
        for (size_t i = 0; i < s.lines.size(); ++i) {
            text += s.lines[i];
            if (final_newline || i + 1 < s.lines.size()) text += '\n';
        }
        return s.escaped ? unescape(text) : text;
    };
    if (s.kind == "input") c.input = joined(!s.noeol);
    else if (s.kind == "output") c.output = joined(false);
    else if (s.kind == "status") c.status = std::stoi(s.arg);
    else if (s.kind == "file") c.files[s.arg] = joined(!s.noeol);
    else if (s.kind == "expect-file") c.expect_files[s.arg] = joined(!s.noeol);
    else if (s.kind == "no-file") c.absent_files.push_back(s.arg);
    else if (s.kind == "limit-as") c.limit_as_mib = std::stol(s.arg);
    else if (s.kind == "limit-fsize") c.limit_fsize = std::stol(s.arg);
    else if (s.kind == "ignore-signals") {
        std::istringstream names(s.arg);
        for (std::string name; names >> name;) c.ignored_signals.push_back(signal_number(name));
    } else if (s.kind == "stdout") c.stdout_target = s.arg;
    else if (s.kind == "signal") c.signals.emplace_back(signal_number(s.arg), joined(false));
    else if (s.kind == "timeout") c.timeout = std::stoi(s.arg);
    else ADD_FAILURE() << c.file << ":" << c.line << ": unknown section " << s.kind;
}

Section parse_header(const std::string& line)
{
    Section s;
    std::istringstream words(line.substr(3));
    std::string w;
    words >> s.kind;
    std::vector<std::string> rest;
    while (words >> w) {
        if (w == "escaped") s.escaped = true;
        else if (w == "noeol") s.noeol = true;
        else rest.push_back(w);
    }
    for (size_t i = 0; i < rest.size(); ++i) s.arg += (i ? " " : "") + rest[i];
    return s;
}

std::vector<Case> read_cases(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<Case> cases;
    std::string line;
    int number = 0;
    Section* section = nullptr;
    std::vector<Section> sections;
    auto finish = [&] {
        if (cases.empty()) return;
        if (!sections.empty()) {
            std::vector<std::string>& last = sections.back().lines;
            while (!last.empty() && last.back().empty()) last.pop_back();
        }
        for (const Section& s : sections) apply(cases.back(), s);
        sections.clear();
    };
    while (std::getline(in, line)) {
        ++number;
        if (line.rfind("=== ", 0) == 0) {
            finish();
            Case c;
            c.suite = path.stem().string();
            c.file = path.filename().string();
            c.line = number;
            c.name = line.substr(4);
            cases.push_back(c);
            section = nullptr;
        } else if (line.rfind("--- ", 0) == 0 && !cases.empty()) {
            sections.push_back(parse_header(line));
            section = &sections.back();
        } else if (section) {
            section->lines.push_back(line);
        }
    }
    finish();
    return cases;
}

struct Result {
    std::string output;
    int status = -1;
    bool timed_out = false;
};

std::string read_file(const fs::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// In the child: where standard output goes, and the limits and signal
// dispositions of the case.
void prepare_child(const Case& c, const fs::path& dir, int output_fd, int broken_pipe_fd)
{
    if (c.stdout_target.empty()) {
        dup2(output_fd, 1);
    } else if (c.stdout_target == "broken-pipe") {
        dup2(broken_pipe_fd, 1);
    } else {
        fs::path target = c.stdout_target[0] == '/' ? fs::path(c.stdout_target) : dir / c.stdout_target;
        int fd = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0) _exit(121);
        dup2(fd, 1);
        close(fd);
    }
    dup2(output_fd, 2);
    if (c.limit_as_mib) {
        rlimit lim{static_cast<rlim_t>(c.limit_as_mib) << 20, static_cast<rlim_t>(c.limit_as_mib) << 20};
        setrlimit(RLIMIT_AS, &lim);
    }
    if (c.limit_fsize) {
        rlimit lim{static_cast<rlim_t>(c.limit_fsize), static_cast<rlim_t>(c.limit_fsize)};
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    signal(SIGPIPE, SIG_DFL);  // the runner ignores it
    for (int sig : c.ignored_signals) signal(sig, SIG_IGN);
}

Result run_binary(const Case& c, const fs::path& dir)
{
    int to_child[2], from_child[2], broken_pipe[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0 || pipe(broken_pipe) != 0) return {};
    pid_t pid = fork();
    if (pid == 0) {
        close(broken_pipe[0]);
        dup2(to_child[0], 0);
        prepare_child(c, dir, from_child[1], broken_pipe[1]);
        close(to_child[0]); close(to_child[1]); close(from_child[0]); close(from_child[1]);
        close(broken_pipe[1]);
        if (chdir(dir.c_str()) != 0) _exit(120);
        execl(TAVRIMEN_BINARY, "tavrimen", static_cast<char*>(nullptr));
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    close(broken_pipe[0]);
    close(broken_pipe[1]);
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    Result r;
    size_t sent = 0;
    size_t signals_sent = 0;
    int in_fd = to_child[1];
    if (c.input.empty()) { close(in_fd); in_fd = -1; }
    bool stdout_to_file = !c.stdout_target.empty() && c.stdout_target != "broken-pipe" &&
                          c.stdout_target[0] != '/';
    auto standard_output = [&] { return stdout_to_file ? read_file(dir / c.stdout_target) : r.output; };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.timeout);
    for (;;) {
        bool waiting_for_marker = signals_sent < c.signals.size();
        pollfd fds[2] = {{from_child[0], POLLIN, 0}, {in_fd, POLLOUT, 0}};
        int n = poll(fds, in_fd >= 0 ? 2 : 1, waiting_for_marker ? 10 : 100);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        if (waiting_for_marker &&
            standard_output().find(c.signals[signals_sent].second) != std::string::npos)
            kill(pid, c.signals[signals_sent++].first);
        if (n <= 0) continue;
        if (in_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(in_fd, c.input.data() + sent, c.input.size() - sent);
            if (w > 0) sent += static_cast<size_t>(w);
            if (w < 0 || sent == c.input.size()) { close(in_fd); in_fd = -1; }
        }
        if (fds[0].revents & (POLLIN | POLLHUP)) {
            char buf[65536];
            ssize_t got = read(from_child[0], buf, sizeof buf);
            if (got <= 0) break;
            r.output.append(buf, static_cast<size_t>(got));
        }
    }
    if (in_fd >= 0) close(in_fd);
    close(from_child[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

class E2ECase : public testing::Test {
public:
    explicit E2ECase(Case c) : c_(std::move(c)) {}

    void TestBody() override
    {
#ifdef TAVRIMEN_SANITIZED
        if (c_.limit_as_mib) GTEST_SKIP() << "address-space limits do not work with sanitizers";
#endif
        char tmpl[] = "/tmp/tavrimen-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fs::path dir = tmpl;
        for (const auto& [name, content] : c_.files) {
            fs::create_directories((dir / name).parent_path());
            std::ofstream(dir / name, std::ios::binary) << content;
        }
        Result r = run_binary(c_, dir);
        std::string where = c_.file + ":" + std::to_string(c_.line);
        EXPECT_FALSE(r.timed_out) << where << ": timed out";
        std::string expected = (c_.stdout_target.empty() ? kBanner : "") + c_.output;
        EXPECT_EQ(show(expected), show(r.output)) << where;
        EXPECT_EQ(c_.status, r.status) << where << ": exit status";
        for (const auto& [name, content] : c_.expect_files) {
            EXPECT_TRUE(fs::exists(dir / name)) << where << ": no file " << name;
            EXPECT_EQ(show(content), show(read_file(dir / name))) << where << ": file " << name;
        }
        for (const std::string& name : c_.absent_files)
            EXPECT_FALSE(fs::exists(dir / name)) << where << ": file " << name << " was made";
        fs::remove_all(dir);
    }

private:
    Case c_;
};

std::string test_name(const std::string& s)
{
    std::string out;
    for (char ch : s) out += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return out;
}

std::vector<Case> all_cases()
{
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(TAVRIMEN_CASES_DIR))
        if (entry.path().extension() == ".cases") files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Case> cases;
    for (const fs::path& f : files)
        for (Case& c : read_cases(f)) cases.push_back(std::move(c));
    for (Case& c : large_cases()) cases.push_back(std::move(c));
    return cases;
}

int write_seeds(const fs::path& dir, size_t max_bytes)
{
    fs::create_directories(dir);
    int count = 0;
    for (const Case& c : all_cases()) {
        std::ofstream out(dir / (c.suite + "." + test_name(c.name)), std::ios::binary);
        out << c.input.substr(0, max_bytes);
        if (!out) {
            std::fprintf(stderr, "cannot write the seeds into %s\n", dir.c_str());
            return 1;
        }
        ++count;
    }
    std::printf("%d seed inputs in %s\n", count, dir.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 3 && std::string(argv[1]) == "--write-seeds")
        return write_seeds(argv[2], argc >= 4 ? std::stoul(argv[3]) : 4096);
    testing::InitGoogleTest(&argc, argv);
    for (const Case& c : all_cases()) {
        testing::RegisterTest(test_name(c.suite).c_str(), test_name(c.name).c_str(), nullptr, nullptr,
                              c.file.c_str(), c.line, [c]() -> testing::Test* { return new E2ECase(c); });
    }
    return RUN_ALL_TESTS();
}
