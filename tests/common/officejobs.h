#pragma once
// Waiting for the office job a report or an export started (the window
// returns at once; the job runs on the office's thread): events keep being
// handled meanwhile, so that the dialogs the job's end opens are answered.

// True when no office job runs any more within timeoutMs; the message box a
// failed job opens has been answered by then.
bool waitForOfficeJob(int timeoutMs = 180000);
