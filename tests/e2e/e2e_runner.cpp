// Runs the real binary on every case of the *.cases files in this folder,
// and on the large cases built in large_cases.cpp, and compares its whole
// output and exit status.
//
//   e2e_tests [gtest options]            runs the cases
//   e2e_tests --write-seeds DIR [BYTES]  writes the console input of every
//                                        case, after its arguments, cut to
//                                        BYTES (default 4096), into DIR:
//                                        the fuzzer's seeds
//
// A case file holds cases, each started by a line "=== name", followed by
// sections, each started by a line "--- kind [argument]":
//
//   --- args ARG...       run with these arguments, separated by blanks; an
//                         argument in single quotes may hold blanks, and
//                         the escapes below stand for their characters.
//                         Then "output" is all of standard output (no
//                         banner is assumed) and standard error is kept
//                         apart: "stderr" gives it, empty by default
//   --- input             the console input: every line as written, each
//                         ended by a line feed
//   --- input noeol       the same, but the last line has no line feed
//   --- input file        the same, read from a file rather than a pipe
//   --- output            everything the program prints after the start-up
//                         banner; the text between this line and the next
//                         section, without its final line feed (so an
//                         output that ends with a line feed ends with an
//                         empty line here)
//   --- stderr            what standard error must hold, as "output" is
//                         written; standard error is then kept apart from
//                         standard output
//   --- status N          the expected exit status (default 255; 128 plus
//                         the signal's number when a signal ended the run)
//   --- file NAME         a file put in the case's folder before the run
//                         ("noeol": its last line has no line feed;
//                         "unreadable": nobody may read it, and a runner
//                         that runs as root runs the program as nobody);
//                         NAME may name subfolders, which are made
//   --- expect-file NAME  a file expected in the folder after the run
//   --- no-file NAME      a file that must not be in the folder after the run
//   --- symlink NAME TO   a symbolic link put in the folder before the run
//   --- expect-symlink NAME TO
//                         a symbolic link expected after the run
//   --- mode NAME OCTAL   the permissions of a file put there (as chmod)
//   --- expect-mode NAME OCTAL
//                         the permissions of a file after the run
//   --- only-files        the names that the folder holds after the run, one
//                         a line, and nothing else (no file left behind)
//   --- small-device KIB  the case's folder is a file system of this size
//                         (a tmpfs in a mount namespace of its own; the case
//                         is skipped where none can be made)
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
//   --- stdin PATH        standard input is the file or folder PATH (of the
//                         case's folder, or absolute) instead of "input"
//   --- signal NAME       once standard output (the pipe or the file) holds
//                         the text of this section, send the signal NAME;
//                         several of these are sent in turn. "signal NAME
//                         group" sends it to the program's process group
//                         (the program and the commands it runs), as a
//                         terminal sends Ctrl-C
//   --- env NAME=VALUE    an environment variable of the run (COLUMNS is
//                         unset otherwise)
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
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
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

// --version names the commit of the build after the version, which the
// cases leave out so that they hold for every build; a case that shows it
// (large_cases.cpp) is compared as it is.
const std::string kCommitNote =
    *tav::kCommit ? std::string(" (commit ") + tav::kCommit + ")" : std::string();

std::string as_the_case_shows(const std::string& expected, std::string output)
{
    if (kCommitNote.empty() || expected.find(kCommitNote) != std::string::npos) return output;
    if (size_t at = output.find(kCommitNote); at != std::string::npos)
        output.erase(at, kCommitNote.size());
    return output;
}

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
    bool unreadable = false;
    std::vector<std::string> lines;
};

// Blank-separated words; single quotes keep blanks in a word; escapes as
// in "escaped" sections.
std::vector<std::string> split_args(const std::string& text)
{
    std::vector<std::string> args;
    std::string word;
    bool in_word = false, quoted = false;
    for (char c : text) {
        if (c == '\'' ) {
            quoted = !quoted;
            in_word = true;
        } else if (c == ' ' && !quoted) {
            if (in_word) args.push_back(unescape(word));
            word.clear();
            in_word = false;
        } else {
            word += c;
            in_word = true;
        }
    }
    if (in_word) args.push_back(unescape(word));
    return args;
}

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
    if (s.kind == "input") {
        c.input = joined(!s.noeol);
        c.input_from_file = s.arg == "file";
    }
    else if (s.kind == "args") {
        c.args = split_args(s.arg);
        c.has_args = true;
    } else if (s.kind == "output") c.output = joined(false);
    else if (s.kind == "stderr") {
        c.errors = joined(false);
        c.has_errors = true;
    }
    else if (s.kind == "status") c.status = std::stoi(s.arg);
    else if (s.kind == "file") {
        c.files[s.arg] = joined(!s.noeol);
        if (s.unreadable) c.unreadable_files.push_back(s.arg);
    }
    else if (s.kind == "expect-file") c.expect_files[s.arg] = joined(!s.noeol);
    else if (s.kind == "no-file") c.absent_files.push_back(s.arg);
    else if (s.kind == "symlink" || s.kind == "expect-symlink") {
        std::istringstream words(s.arg);
        std::string name, to;
        words >> name >> to;
        (s.kind == "symlink" ? c.symlinks : c.expect_symlinks)[name] = to;
    } else if (s.kind == "mode" || s.kind == "expect-mode") {
        std::istringstream words(s.arg);
        std::string name, octal;
        words >> name >> octal;
        (s.kind == "mode" ? c.modes : c.expect_modes)[name] = std::stoi(octal, nullptr, 8);
    } else if (s.kind == "only-files") {
        c.only_files = true;
        c.only = s.lines;
    } else if (s.kind == "small-device") c.small_device_kib = std::stol(s.arg);
    else if (s.kind == "limit-as") c.limit_as_mib = std::stol(s.arg);
    else if (s.kind == "limit-fsize") c.limit_fsize = std::stol(s.arg);
    else if (s.kind == "ignore-signals") {
        std::istringstream names(s.arg);
        for (std::string name; names >> name;) c.ignored_signals.push_back(signal_number(name));
    } else if (s.kind == "stdout") c.stdout_target = s.arg;
    else if (s.kind == "stdin") c.stdin_source = s.arg;
    else if (s.kind == "signal") {
        const std::string group_suffix = " group";
        const bool group = s.arg.size() > group_suffix.size() &&
                           s.arg.compare(s.arg.size() - group_suffix.size(), std::string::npos,
                                         group_suffix) == 0;
        const std::string name = group ? s.arg.substr(0, s.arg.size() - group_suffix.size()) : s.arg;
        c.signals.push_back({signal_number(name), joined(false), group});
    }
    else if (s.kind == "timeout") c.timeout = std::stoi(s.arg);
    else if (s.kind == "env") {
        const size_t eq = s.arg.find('=');
        c.environment[s.arg.substr(0, eq)] = s.arg.substr(eq + 1);
    }
    else ADD_FAILURE() << c.file << ":" << c.line << ": unknown section " << s.kind;
}

Section parse_header(const std::string& line)
{
    Section s;
    std::istringstream words(line.substr(3));
    std::string w;
    words >> s.kind;
    if (s.kind == "args") {  // the rest of the line as it stands
        std::getline(words >> std::ws, s.arg);
        return s;
    }
    std::vector<std::string> rest;
    while (words >> w) {
        if (w == "escaped") s.escaped = true;
        else if (w == "noeol") s.noeol = true;
        else if (w == "unreadable") s.unreadable = true;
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
    std::string errors;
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

// The permissions of an unreadable file bind root only as somebody else.
void drop_root(const fs::path& dir)
{
    constexpr uid_t kNobody = 65534;
    if (geteuid() != 0) return;
    chmod(dir.c_str(), 0777);
    if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(122);
}

// Whether somebody other than the owner may run the program: every folder
// above it open to others, as a checkout in a private temporary folder is
// not.
bool others_may_run(const fs::path& program)
{
    struct stat st {};
    for (fs::path p = fs::absolute(program); ; p = p.parent_path()) {
        if (stat(p.c_str(), &st) != 0 || !(st.st_mode & S_IXOTH)) return false;
        if (p == p.root_path()) return true;
    }
}

// In the child: where standard output and standard error go, and the
// limits, signal dispositions and rights of the case.
void prepare_child(const Case& c, const fs::path& dir, int output_fd, int error_fd,
                   int broken_pipe_fd)
{
    if (!c.stdin_source.empty()) {
        fs::path source = c.stdin_source[0] == '/' ? fs::path(c.stdin_source) : dir / c.stdin_source;
        int fd = open(source.c_str(), O_RDONLY);
        if (fd < 0) _exit(122);
        dup2(fd, 0);
        close(fd);
    }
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
    dup2(error_fd, 2);
    umask(022);
    unsetenv("COLUMNS");  // the width of a plot off a terminal
    for (const auto& [name, value] : c.environment) setenv(name.c_str(), value.c_str(), 1);
    if (!c.unreadable_files.empty()) drop_root(dir);
    if (c.limit_as_mib) {
        rlimit lim{static_cast<rlim_t>(c.limit_as_mib) << 20, static_cast<rlim_t>(c.limit_as_mib) << 20};
        setrlimit(RLIMIT_AS, &lim);
    }
    if (c.limit_fsize) {
        rlimit lim{static_cast<rlim_t>(c.limit_fsize), static_cast<rlim_t>(c.limit_fsize)};
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    // The runner ignores SIGPIPE, and may have been started with others
    // ignored (as a background job is).
    for (int sig : {SIGPIPE, SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGXFSZ}) signal(sig, SIG_DFL);
    for (int sig : c.ignored_signals) signal(sig, SIG_IGN);
    for (const Case::Signal& s : c.signals)
        if (s.group) setpgid(0, 0);
}

// The program's name, then the case's arguments.
std::vector<char*> argument_vector(const Case& c)
{
    static char name[] = "tavrimen";
    std::vector<char*> argv{name};
    for (const std::string& a : c.args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

Result run_binary(const Case& c, const fs::path& dir)
{
    int to_child[2], from_child[2], errors_from_child[2], broken_pipe[2];
    if (pipe(to_child) != 0 || pipe(from_child) != 0 || pipe(errors_from_child) != 0 ||
        pipe(broken_pipe) != 0)
        return {};
    const bool separate = c.separate_errors();
    std::vector<char*> argv = argument_vector(c);
    const fs::path input_file = dir / ".input";
    if (c.input_from_file) std::ofstream(input_file, std::ios::binary) << c.input;
    pid_t pid = fork();
    if (pid == 0) {
        close(broken_pipe[0]);
        if (c.input_from_file) {
            int fd = open(input_file.c_str(), O_RDONLY);
            if (fd < 0) _exit(119);
            dup2(fd, 0);
            close(fd);
        } else {
            dup2(to_child[0], 0);
        }
        prepare_child(c, dir, from_child[1], separate ? errors_from_child[1] : from_child[1],
                      broken_pipe[1]);
        close(to_child[0]); close(to_child[1]); close(from_child[0]); close(from_child[1]);
        close(errors_from_child[0]); close(errors_from_child[1]);
        close(broken_pipe[1]);
        if (chdir(dir.c_str()) != 0) _exit(120);
        execv(TAVRIMEN_BINARY, argv.data());
        _exit(127);
    }
    close(to_child[0]);
    close(from_child[1]);
    close(errors_from_child[1]);
    close(broken_pipe[0]);
    close(broken_pipe[1]);
    fcntl(to_child[1], F_SETFL, O_NONBLOCK);
    signal(SIGPIPE, SIG_IGN);
    Result r;
    size_t sent = 0;
    size_t signals_sent = 0;
    int in_fd = to_child[1];
    if (c.input.empty() || c.input_from_file) { close(in_fd); in_fd = -1; }
    int out_fd = from_child[0];
    int err_fd = errors_from_child[0];
    bool stdout_to_file = !c.stdout_target.empty() && c.stdout_target != "broken-pipe" &&
                          c.stdout_target[0] != '/';
    auto standard_output = [&] { return stdout_to_file ? read_file(dir / c.stdout_target) : r.output; };
    // Reads what one of the pipes holds; closes it at its end.
    auto drain = [](pollfd& p, int& fd, std::string& into) {
        if (fd < 0 || !(p.revents & (POLLIN | POLLHUP))) return;
        char buf[65536];
        ssize_t got = read(fd, buf, sizeof buf);
        if (got > 0) {
            into.append(buf, static_cast<size_t>(got));
            return;
        }
        close(fd);
        fd = -1;
    };
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(c.timeout);
    while (out_fd >= 0 || err_fd >= 0) {
        bool waiting_for_marker = signals_sent < c.signals.size();
        pollfd fds[3] = {{out_fd, POLLIN, 0}, {err_fd, POLLIN, 0}, {in_fd, POLLOUT, 0}};
        int n = poll(fds, 3, waiting_for_marker ? 10 : 100);
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            r.timed_out = true;
            break;
        }
        if (waiting_for_marker &&
            standard_output().find(c.signals[signals_sent].after) != std::string::npos) {
            const Case::Signal& s = c.signals[signals_sent++];
            kill(s.group ? -pid : pid, s.number);
        }
        if (n <= 0) continue;
        if (in_fd >= 0 && (fds[2].revents & (POLLOUT | POLLERR | POLLHUP))) {
            ssize_t w = write(in_fd, c.input.data() + sent, c.input.size() - sent);
            if (w > 0) sent += static_cast<size_t>(w);
            if (w < 0 || sent == c.input.size()) { close(in_fd); in_fd = -1; }
        }
        drain(fds[0], out_fd, r.output);
        drain(fds[1], err_fd, r.errors);
    }
    for (int fd : {in_fd, out_fd, err_fd})
        if (fd >= 0) close(fd);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

// What a run left: its output and status, and what became of the files
// the case asks about.
struct Observed {
    Result result;
    std::map<std::string, std::string> files;  // the expected files that exist
    std::vector<std::string> absent_present;    // "no-file" names that exist
    std::map<std::string, std::string> links;   // where the expected links point, "" for no link
    std::map<std::string, int> modes;           // -1 for no file
    std::vector<std::string> names;             // what the folder holds, sorted
};

// Puts the case's files in `dir`, runs it, and looks at what it left.
Observed run_in(const Case& c, const fs::path& dir)
{
    for (const auto& [name, content] : c.files) {
        fs::create_directories((dir / name).parent_path());
        std::ofstream(dir / name, std::ios::binary) << content;
    }
    for (const auto& [name, to] : c.symlinks) fs::create_symlink(to, dir / name);
    for (const auto& [name, mode] : c.modes) chmod((dir / name).c_str(), static_cast<mode_t>(mode));
    for (const std::string& name : c.unreadable_files) fs::permissions(dir / name, fs::perms::none);
    Observed o;
    o.result = run_binary(c, dir);
    for (const auto& [name, content] : c.expect_files)
        if (fs::exists(dir / name)) o.files[name] = read_file(dir / name);
    for (const std::string& name : c.absent_files)
        if (fs::exists(dir / name)) o.absent_present.push_back(name);
    for (const auto& [name, to] : c.expect_symlinks)
        o.links[name] = fs::is_symlink(dir / name) ? fs::read_symlink(dir / name).string() : "";
    for (const auto& [name, mode] : c.expect_modes) {
        struct stat st {};
        o.modes[name] = stat((dir / name).c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
    }
    for (const auto& entry : fs::directory_iterator(dir)) o.names.push_back(entry.path().filename());
    std::sort(o.names.begin(), o.names.end());
    return o;
}

// Strings, lengths first, through a pipe.
void put(std::string& out, const std::string& text)
{
    out += std::to_string(text.size()) + ":" + text;
}

std::string take(const std::string& in, size_t& at)
{
    const size_t colon = in.find(':', at);
    const size_t n = std::stoul(in.substr(at, colon - at));
    at = colon + 1 + n;
    return in.substr(colon + 1, n);
}

std::string serialise(const Observed& o)
{
    std::string out;
    put(out, o.result.output);
    put(out, o.result.errors);
    put(out, std::to_string(o.result.status));
    put(out, o.result.timed_out ? "1" : "0");
    put(out, std::to_string(o.files.size()));
    for (const auto& [name, content] : o.files) put(out, name), put(out, content);
    put(out, std::to_string(o.absent_present.size()));
    for (const std::string& name : o.absent_present) put(out, name);
    put(out, std::to_string(o.links.size()));
    for (const auto& [name, to] : o.links) put(out, name), put(out, to);
    put(out, std::to_string(o.modes.size()));
    for (const auto& [name, mode] : o.modes) put(out, name), put(out, std::to_string(mode));
    put(out, std::to_string(o.names.size()));
    for (const std::string& name : o.names) put(out, name);
    return out;
}

Observed deserialise(const std::string& in)
{
    Observed o;
    size_t at = 0;
    o.result.output = take(in, at);
    o.result.errors = take(in, at);
    o.result.status = std::stoi(take(in, at));
    o.result.timed_out = take(in, at) == "1";
    for (size_t n = std::stoul(take(in, at)); n > 0; --n) {
        std::string name = take(in, at);
        o.files[name] = take(in, at);
    }
    for (size_t n = std::stoul(take(in, at)); n > 0; --n) o.absent_present.push_back(take(in, at));
    for (size_t n = std::stoul(take(in, at)); n > 0; --n) {
        std::string name = take(in, at);
        o.links[name] = take(in, at);
    }
    for (size_t n = std::stoul(take(in, at)); n > 0; --n) {
        std::string name = take(in, at);
        o.modes[name] = std::stoi(take(in, at));
    }
    for (size_t n = std::stoul(take(in, at)); n > 0; --n) o.names.push_back(take(in, at));
    return o;
}

bool write_text(const char* path, const std::string& text)
{
    std::ofstream out(path);
    out << text;
    return static_cast<bool>(out);
}

// In a child: a mount namespace of its own (through a user namespace of
// its own where it is not privileged), with a tmpfs of the case's size on
// `dir`.
bool mount_small_device(const Case& c, const fs::path& dir)
{
    const uid_t uid = getuid();
    const gid_t gid = getgid();
    if (unshare(CLONE_NEWNS) != 0) {
        if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
        write_text("/proc/self/setgroups", "deny");
        if (!write_text("/proc/self/uid_map", std::to_string(uid) + " " + std::to_string(uid) + " 1") ||
            !write_text("/proc/self/gid_map", std::to_string(gid) + " " + std::to_string(gid) + " 1"))
            return false;
    }
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string size = "size=" + std::to_string(c.small_device_kib) + "k";
    return mount("none", dir.c_str(), "tmpfs", 0, size.c_str()) == 0;
}

// Runs the case in a child that mounts a small device on its folder; what
// it observed comes back through a pipe. False where no device can be
// made.
bool run_on_small_device(const Case& c, const fs::path& dir, Observed& o)
{
    int pipe_fds[2];
    if (pipe(pipe_fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipe_fds[0]);
        if (!mount_small_device(c, dir)) _exit(77);
        const std::string text = serialise(run_in(c, dir));
        for (size_t sent = 0; sent < text.size();) {
            const ssize_t n = write(pipe_fds[1], text.data() + sent, text.size() - sent);
            if (n <= 0) _exit(1);
            sent += static_cast<size_t>(n);
        }
        _exit(0);
    }
    close(pipe_fds[1]);
    std::string text;
    char buf[65536];
    for (ssize_t n; (n = read(pipe_fds[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<size_t>(n));
    close(pipe_fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return false;
    o = deserialise(text);
    return true;
}

class E2ECase : public testing::Test {
public:
    explicit E2ECase(Case c) : c_(std::move(c)) {}

    void TestBody() override
    {
#ifdef TAVRIMEN_SANITIZED
        if (c_.limit_as_mib) GTEST_SKIP() << "address-space limits do not work with sanitizers";
#endif
        if (!c_.unreadable_files.empty() && geteuid() == 0 && !others_may_run(TAVRIMEN_BINARY))
            GTEST_SKIP() << "the user nobody cannot run the program here: "
                            "a folder above it is closed to others";
        char tmpl[] = "/tmp/tavrimen-e2e-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        fs::path dir = tmpl;
        Observed o;
        if (!c_.small_device_kib) {
            o = run_in(c_, dir);
        } else if (!run_on_small_device(c_, dir, o)) {
            fs::remove_all(dir);
            GTEST_SKIP() << "no small file system can be mounted here";
        }
        fs::remove_all(dir);
        check(o);
    }

private:
    void check(const Observed& o)
    {
        const Result& r = o.result;
        std::string where = c_.file + ":" + std::to_string(c_.line);
        EXPECT_FALSE(r.timed_out) << where << ": timed out";
        std::string expected = (c_.stdout_target.empty() && !c_.has_args ? kBanner : "") + c_.output;
        EXPECT_EQ(show(expected), show(as_the_case_shows(expected, r.output))) << where;
        if (c_.separate_errors()) {
            EXPECT_EQ(show(c_.errors), show(r.errors)) << where << ": standard error";
        }
        EXPECT_EQ(c_.status, r.status) << where << ": exit status";
        for (const auto& [name, content] : c_.expect_files) {
            auto found = o.files.find(name);
            EXPECT_TRUE(found != o.files.end()) << where << ": no file " << name;
            if (found != o.files.end()) {
                EXPECT_EQ(show(content), show(found->second)) << where << ": file " << name;
            }
        }
        for (const std::string& name : o.absent_present)
            ADD_FAILURE() << where << ": file " << name << " was made";
        for (const auto& [name, to] : c_.expect_symlinks)
            EXPECT_EQ(to, o.links.at(name)) << where << ": the link " << name;
        for (const auto& [name, mode] : c_.expect_modes)
            EXPECT_EQ(mode, o.modes.at(name)) << where << ": the permissions of " << name;
        if (c_.only_files) {
            std::vector<std::string> only = c_.only;
            std::sort(only.begin(), only.end());
            EXPECT_EQ(only, o.names) << where << ": the files left";
        }
    }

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

// The arguments of a case as the fuzzer takes them at the start of an
// input: between two bytes 0x01, each ended by a NUL byte.
std::string seed_arguments(const Case& c)
{
    if (!c.has_args) return "";
    std::string text = "\x01";
    for (const std::string& a : c.args) (text += a) += '\0';
    return text + "\x01";
}

int write_seeds(const fs::path& dir, size_t max_bytes)
{
    fs::create_directories(dir);
    int count = 0;
    for (const Case& c : all_cases()) {
        std::ofstream out(dir / (c.suite + "." + test_name(c.name)), std::ios::binary);
        out << (seed_arguments(c) + c.input).substr(0, max_bytes);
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
