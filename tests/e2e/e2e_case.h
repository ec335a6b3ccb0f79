// One end-to-end case: the console input, the files around the run and
// what the run must give.

#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

struct Case {
    std::string suite;  // the test suite: the stem of the cases file
    std::string file;   // where the case is written, for messages
    int line = 0;
    std::string name;
    std::vector<std::string> args;  // after the program's name
    bool has_args = false;
    std::string input;
    std::string output;  // everything after the start-up banner; with args, all of it
    std::string errors;  // standard error, when it is kept apart
    bool has_errors = false;
    int status = 255;    // the end of the input
    std::map<std::string, std::string> files;
    std::vector<std::string> unreadable_files;  // of `files`
    std::map<std::string, std::string> expect_files;
    std::vector<std::string> absent_files;
    std::map<std::string, std::string> symlinks;         // name: where it points
    std::map<std::string, std::string> expect_symlinks;
    std::map<std::string, int> modes;                    // permissions set before the run
    std::map<std::string, int> expect_modes;
    bool only_files = false;                             // the folder holds nothing else after
    std::vector<std::string> only;
    long small_device_kib = 0;
    long limit_as_mib = 0;
    long limit_fsize = 0;
    std::vector<int> ignored_signals;
    std::string stdout_target;
    struct Signal {
        int number;
        std::string after;   // the text standard output holds when it is sent
        bool group = false;  // to the program's process group, as from a terminal
    };
    std::vector<Signal> signals;
    std::string stdin_source;
    bool input_from_file = false;  // standard input is a file, not a pipe
    std::map<std::string, std::string> environment;
    int timeout = 30;

    // With arguments, or a standard error to compare, standard error is
    // kept apart from standard output.
    bool separate_errors() const { return has_args || has_errors; }
};

// The cases whose input is too large to read as a transcript.
std::vector<Case> large_cases();
