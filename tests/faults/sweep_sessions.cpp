/*
 * Supplies the scripts the sweeps share and runs one of them as a complete session over a fresh
 * sandbox host. A run builds the host, arms the counting allocator, creates the session, runs it,
 * destroys it and only then disarms, so the tally spans the session's whole life. The host passes
 * to the caller inside the outcome, where its output and files can be compared with those of
 * another run.
 */
#include "sweep_sessions.h"

#include <exception>
#include <new>
#include <optional>

#include "driver/session.h"

namespace tav::sweeps {

namespace {

std::string repeated(const std::string& text, int times)
{
    std::string all;
    for (int i = 0; i < times; ++i) all += text;
    return all;
}

std::vector<Script> make_scripts()
{
    std::vector<Script> scripts;
    // Scripts that load scripts, three deep. noeol.txt has no final newline, and nothere.txt is
    // not among the files, so one load fails even without a planned fault.
    scripts.push_back({"nested_scripts",
                       "@outer.txt\nX + Y + Z\n@noeol.txt\n\n@nothere.txt\n!EXIT\n",
                       {{"outer.txt", "X = 1\n@inner.txt\nY = X*3\n!ECHO\nY + 1\n!NOECHO\n"},
                        {"inner.txt", "X = X + 1\n@innermost.txt\nX\n"},
                        {"innermost.txt", "Z = 7\n"},
                        {"noeol.txt", "Z*2"}}});
    // The language itself: definitions replaced and frozen, calls by name,
    // the numeric commands, a plot, messages, a line that fails.
    scripts.push_back({"statements",
                       "X = 2\nY = X*X + 1\nF(A, B) = A*B + Y\nG(C) = F(C, C) - X\nX = X + 1\n"
                       "G(4)\n!DEL X\nY + G(1)\nH(P) = P + NOPE\nZ = 1/0 + H(2)\n"
                       "!SOLVE R, [0, 2] : R^2 = 2\n!QUAD T, [0, PI()] : SIN(T)\n!DERIV U, 1 : EXP(U)\n"
                       "!PLOT V, [-1, 1] : V*V = V\n!SHOW\n2 +\nF(1)\n",
                       {}});
    // none.txt exists beforehand and out.txt does not, so one listing replaces a file and the
    // other creates one.
    scripts.push_back({"list_file",
                       "A = 1\nB = A*2\nC = B/3\n!LIST out.txt\n!DEL A\n@out.txt\n!LIST\n!LIST none.txt\n",
                       {{"none.txt", "; an older listing\n"}}});
    scripts.push_back({"save_file",
                       "X = 2\nF(A) = A*X\nY = F(3)\n!SAVE ws.txt\n!DEL X\n@ws.txt\nF(4) + Y\n!SHOW\n",
                       {{"ws.txt", "; an older workspace\nOLD = 1\n"}}});
    scripts.push_back({"system_command",
                       "!SYS echo one\nX = 1\n@cmd.txt\n!SYS true\nX\n",
                       {{"cmd.txt", "!SYS echo inner\n2+2\n"}}});
    // More output than the output buffer holds, from more input than one
    // read takes.
    std::string long_input = "X = 1/3\n; ";
    // The input comes to 10 + 70000 + 1 + 28 * 6 + 10 = 70189 characters.
    long_input.append(70000, 'c');
    long_input += "\n";
    long_input += repeated("!HELP\n", 28);
    long_input += "!LIST\nX*3\n";
    scripts.push_back({"long_output",
                       long_input,
                       {},
                       false});
    return scripts;
}

}  // namespace

const std::vector<Script>& sweep_scripts()
{
    static const std::vector<Script> scripts = make_scripts();
    return scripts;
}

Outcome run_script(const Script& script, sandbox::FaultPlan faults, testing_allocator::Plan allocations)
{
    Outcome run;
    run.host = std::make_unique<sandbox::SandboxHost>(&script.files);
    sandbox::SandboxHost& host = *run.host;
    host.keep_whole_output();
    host.set_fault_plan(faults);
    Requests requests;
    // Armed only now, so that building the host and the requests is neither counted nor made to
    // fail.
    testing_allocator::arm(allocations);
    std::optional<Session> session;
    try {
        session.emplace(host, requests);
        session->set_console(host.console(script.console));
    } catch (const std::bad_alloc&) {
        // As the program's start does when memory runs out before the
        // session's own handler is in place; from there on the session
        // ends every run itself.
        session.reset();
        // The session is gone by now, so the message goes straight to the host, and the empty
        // optional skips the run below.
        host.write_output("Out of memory\n");
        run.status = 1;
    }
    if (session) {
        char here;
        session->evaluator().set_stack_limit(&here, 2u << 20);
        session->out().set_flush_every_line(script.flush_every_line);
        try {
            run.status = session->run();
        } catch (const std::exception& e) {
            // Kept as text instead of passed on, so that the allocator is still disarmed and the
            // sweep can report it.
            run.escaped = e.what();
        }
        // Must come before disarm(): blocks the session still holds would otherwise be tallied as
        // left over.
        session.reset();
    }
    run.allocations = testing_allocator::disarm();
    return run;
}

}  // namespace tav::sweeps
