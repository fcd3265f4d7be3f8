#include "shell/cvn_tabs.h"

#include "data/appstrings.h"
#include "shell/cvn_drills.h"
#include "shell/cvn_modules.h"
#include "shell/cvn_userdata.h"

namespace {
template <class T>
T* live(uint64_t handle) {
  return handle ? dynamic_cast<T*>(TObject::FromHandle(handle)) : nullptr;
}
}  // namespace

TTabInfo::~TTabInfo() {
  if (OnDestroyNotify) {
    TTabInfoNotify notify = std::move(OnDestroyNotify);
    try {
      notify(this);
    } catch (...) {
      // A failing notification never stops the record from going.
    }
  }
}

TCvnModule* TTabInfo::MODULE() const { return live<TCvnModule>(module_); }
void TTabInfo::SETMODULE(TCvnModule* module) { module_ = module ? module->Handle() : 0; }

TCvnUserCourse* TTabInfo::USERCOURSE() const { return live<TCvnUserCourse>(userCourse_); }
void TTabInfo::SETUSERCOURSE(TCvnUserCourse* course) {
  userCourse_ = course ? course->Handle() : 0;
}

TCvnDrill* TTabInfo::DRILL() const { return live<TCvnDrill>(drill_); }
void TTabInfo::SETDRILL(TCvnDrill* drill) { drill_ = drill ? drill->Handle() : 0; }

std::string TTabInfo::TABCAPTION() {
  if (ISHOME()) return _S("Home");
  if (TCvnDrill* drill = DRILL()) {
    const std::string title = drill->GETTITLE();
    if (!title.empty()) return title;
  }
  if (TCvnUserCourse* course = USERCOURSE()) {
    const std::string title = course->GETTITLE();
    if (!title.empty()) return title;
  }
  return VAL("TabCaption");
}

bool TTabInfo::DELETEIFBAD() {
  if (Tag != -666) return false;
  if (Parent) Parent->DELETENODE(this);
  return true;
}

TTabInfo* TABINFO(uint64_t handle) { return live<TTabInfo>(handle); }

bool TABINFOOK(uint64_t handle) { return TABINFO(handle) != nullptr; }
