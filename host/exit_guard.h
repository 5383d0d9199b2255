// Every way out of the program puts the host back as it was found, and the ways out by a
// signal end with the status a shell expects for that signal.
//
// Restore actions: the parts that change host state (the terminal's mode, the screen)
// register a small action that undoes it. Actions must be async-signal-safe (tcsetattr,
// write), since they may run from a signal's path; each runs once, newest first.
//
// Termination: TERM, HUP, INT and QUIT (and a closed output pipe, reported by the console
// as EPIPE) set a request that the kernel sees at its next poll or key wait; it then
// closes its files as SYSTEM does and leaves, and main ends by the same signal. The
// signals are taken by a handler that only records the request (the kernel runs on the
// main thread, on a large stack of its own; system calls it interrupts go on), or, in
// sanitizer builds, by the main thread while the kernel runs on a thread of its own. While a
// child program runs, INT and QUIT typed at its terminal are its own; the others are
// passed on to it. A kernel that does not come to a poll within a few seconds, or a
// second signal, ends the program at once, restoring the host first.
//
// Faults: SEGV, BUS, FPE and ILL run the restore actions from a handler, write one line
// naming the signal to standard error and end by the signal's default action.
#pragma once
#include <sys/types.h>

#include <cstddef>

namespace seglisp::host {

using RestoreAction = void (*)();
void add_restore(RestoreAction action);
void remove_restore(RestoreAction action);
// Runs every registered action not yet run (newest first). Safe from any thread.
void run_restores();

// Blocks the termination signals in the calling thread (and so in every thread it starts
// afterwards); they stay pending until run_taking_signals takes them. Called at the start
// of main.
void install_termination_handling();
// Runs `work` on a thread with a stack of `stack_bytes` while the calling thread takes the
// termination signals; when the work returns, that thread ends the process with the
// status it returned (std::exit). Returns only when no thread could be started.
void run_taking_signals(int (*work)(), size_t stack_bytes);
// The signal whose termination was asked for, or 0.
int termination_signal();
// Asks for termination as if the signal had arrived (EPIPE on output: SIGPIPE).
void request_termination(int signal);
// A descriptor that becomes readable when termination is asked for: key waits add it to
// their poll so that a waiting kernel sees the request at once. -1 before installation.
int termination_wake_fd();
// The kernel has ended after a request: stop the watchdog.
void termination_done();

// The child program now running, for the passing on of signals: its pid, or -1 while it
// is being started.
void set_running_child(pid_t pid);
// The child has ended (or was never started). An INT or QUIT typed while it ran may still
// be pending for this process: it is the child's, and is dropped here, before the
// signals are the system's own again.
void child_finished();
// For a child between fork and exec: default signal dispositions and an empty mask.
void reset_signals_for_child();
// Around a fork: the termination signals held back, so that none is taken by the new
// process before reset_signals_for_child (the mask the fork copies); then the parent's
// mask as it was before (let through when the handler takes them, held back when a
// thread of its own does).
void block_termination_signals(bool block);

// Runs the restore actions and ends the process by the signal, with its default action
// (no core file for QUIT).
[[noreturn]] void end_by_signal(int signal);

}  // namespace seglisp::host
