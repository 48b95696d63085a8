#pragma once
// The run step: builds the application context, installs the setup step and the dispatcher,
// and runs the window shell's event loop. Returns the process exit code.
int run_app(int argc, char** argv);
