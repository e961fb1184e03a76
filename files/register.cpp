#include "shell/windowregistry.h"

// The windows of this folder, by the class names the menu opens.
void registerFileWindows(WindowRegistry &)
{
}
