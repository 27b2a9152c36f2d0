// The display of a program: chosen, connected and stopped once for the whole process. The
// application kit starts it when the application object is made; a window made without one
// starts it too.
#pragma once

namespace display {

// Chooses and starts the display backend (GLIMMERPIX_BACKEND, else SDL). Connects in the
// background where it can, so that the program reads its settings and first picture meanwhile;
// the first window waits for the connection. Without a reachable display the program ends with
// one line on standard error. Does nothing when a display runs.
void StartProgramDisplay();

// Stops the display started above; nothing when none runs.
void StopProgramDisplay();

}  // namespace display
