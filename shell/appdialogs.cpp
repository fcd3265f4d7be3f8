/*
 * Creates the dialog manager once and deletes it; afterwards it can be created again.
 */
#include "shell/appdialogs.h"

TDialogManager* DIALOGMANAGER = nullptr;

void APPDIALOGSINIT() {
  if (!DIALOGMANAGER) DIALOGMANAGER = new TDialogManager;
}

void APPDIALOGSDONE() {
  delete DIALOGMANAGER;
  DIALOGMANAGER = nullptr;
}
