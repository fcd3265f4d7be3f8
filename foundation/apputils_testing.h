// Process state that only tests set: the program itself clears the start
// flag once and never sets it again.
#pragma once

// Makes APPSTARTING answer true again (a test of the start-up).
void APPSTARTINGAGAINFORTESTS();
