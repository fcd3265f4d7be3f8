// Module administrators: the object behind a module page that keeps the
// module's data files and runs its commands (TAppAdmin), and its product
// layer (TCvnAppAdmin). This is their base behaviour; the modules fill it.
#pragma once

#include <string>
#include <vector>

#include "platform/gui/gui_component.h"

class TAppAdmin : public TComponent {
public:
  explicit TAppAdmin(TComponent* owner) : TComponent(owner) {}
  // Runs a command string; true when it was handled.
  virtual bool ONCMD(const std::string& command) { return false; }
  // Adds the HTML body of the named page to lines.
  virtual void ONLOADHV(const std::string& page, std::vector<std::string>& lines) {}
  // The resource pack changed: re-reads what came from it.
  virtual void ONRELOADRESOURCES() {}
};

class TCvnAppAdmin : public TAppAdmin {
public:
  explicit TCvnAppAdmin(TComponent* owner) : TAppAdmin(owner) {}
};
