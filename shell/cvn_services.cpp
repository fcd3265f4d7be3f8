/*
 * Holds the shared service table and logs steps skipped without a service.
 */
#include "shell/cvn_services.h"

#include "foundation/appdebug.h"

TCvnServices CVNSERVICES;

void CVNSERVICESMISSING(const std::string& service) {
  _WARNING("no service " + service + ": step skipped");
}
