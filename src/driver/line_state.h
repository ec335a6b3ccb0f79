#pragma once
#include <string>

namespace tav {

struct Node;

// What one parse leaves for the statement loop; cleared before every line.
struct LineState {
    Node* statement_tree = nullptr;
    bool rhs_started = false;
    bool sys_requested = false;
    bool list_requested = false;
    bool del_requested = false;
    bool echo_requested = false;
    bool show_requested = false;
    bool save_requested = false;
    bool help_requested = false;
    bool line_failed = false;

    void clear() { *this = LineState{}; }
};

}  // namespace tav
