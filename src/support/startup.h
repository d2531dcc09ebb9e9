#pragma once

namespace pn {

// The start-up sequence shared by the desktop program and the command-line tool, in this order:
//   InitialiseProcess()  before any window exists;
//   (the front end creates its windows, or the tool parses its arguments)
//   CompleteStartUp()    before the message loop or the command runs;
//   FinaliseProcess()    at the end of the process.

// Fixes LogFileName (LogFileNameFor the program file) and starts the graphics session. Throws
// EGDIPlus when the graphics library cannot be started; the process must then end.
void InitialiseProcess();

// Creates the empty picture cache, switches the debug log on and deletes an old log file; a log
// that cannot be deleted stays, and this run's lines are appended to it.
void CompleteStartUp();

// Ends the graphics session.
void FinaliseProcess();

}  // namespace pn
