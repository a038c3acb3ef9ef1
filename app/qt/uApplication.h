// Start-up: what the toolkit is told before the application object exists.
#pragma once

// Settles the toolkit before the application object exists: its own file
// dialogs keep no history of folders and files in its settings.
void PrepareToolkit();
