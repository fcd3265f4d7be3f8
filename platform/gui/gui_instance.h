// One running copy per data folder, seen from the desktop: a second start
// on a data folder that a running copy holds (LockFolder) asks that copy to
// bring its window forward, over a local socket in the user's runtime
// folder named after the data folder. Only a user's own processes reach it.
//
// The running copy answers on a thread of its own, at once, whatever its
// main thread is doing (starting, logging in, saving): the window comes
// forward when the main thread is next free. Once the copy's end has begun
// (TApplication::Ending: its window's close, a signal, the session's end)
// it answers that it is ending instead, and nothing comes forward: the
// second start waits for the folder. Every write to the socket on either
// side tolerates a peer that has gone (no SIGPIPE).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace platform {

// The running copy: answers each request and then brings the main window
// forward on the main thread (shown, raised and activated; where the
// desktop keeps the focus elsewhere, marked for the user's attention). A
// request whose asker has gone before the answer is not carried out; one
// that comes once the copy's end has begun is answered so and not carried
// out either. False when the socket could not be made (requests then go
// unanswered).
bool ListenForRaiseRequests(const std::string& dataFolder);
// Ends the answering thread and removes the socket.
void StopRaiseRequests();
// Called on the main thread for each request the running copy received:
// true when it answered (the window then comes forward), false when the
// asker had gone.
void SetRaiseRequestHook(std::function<void(bool answered)> hook);

enum class TRaiseAnswer {
  Forward,       // the running copy answered: its window comes forward
  Ending,        // the running copy answered that it is ending
  NoAnswer,      // its socket took the request, no answer came in time
  NotListening,  // no socket of a copy on this computer took the request
};
// The second start: asks the copy listening for dataFolder to bring its
// window forward, at most timeoutMs in all: asked again when the request
// is dropped, and while no socket takes it (a copy that has just taken the
// folder), for a second at most. A socket that took a request and then
// takes none (its copy stopped listening at its end) is not listening any
// more. pid: the process that took the request (0: unknown).
TRaiseAnswer AskRunningCopyToRaise(const std::string& dataFolder, int timeoutMs, int64_t* pid = nullptr);
// True when the running copy answered within timeoutMs.
bool AskToRaiseRunningCopy(const std::string& dataFolder, int timeoutMs);
// The requests the running copy has answered (tests).
int RaiseRequestsAnswered();

}  // namespace platform
