// One running copy per data folder, seen from the desktop: a second start
// on a data folder that a running copy holds (LockFolder) asks that copy to
// bring its window forward, over a local socket in the user's runtime
// folder named after the data folder. Only a user's own processes reach it.
#pragma once

#include <string>

namespace platform {

// The running copy: answers each request by bringing the main window
// forward (shown, raised and activated; where the desktop keeps the focus
// elsewhere, marked for the user's attention). False when the socket could
// not be made (requests then go unanswered).
bool ListenForRaiseRequests(const std::string& dataFolder);
void StopRaiseRequests();
// The second start: asks the copy listening for dataFolder to bring its
// window forward; true when it answered within timeoutMs.
bool AskToRaiseRunningCopy(const std::string& dataFolder, int timeoutMs);
// The requests the running copy has answered (tests).
int RaiseRequestsAnswered();

}  // namespace platform
