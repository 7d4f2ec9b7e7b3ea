// Hands the exception being handled to the application's error report, the message box
// that uncaught errors of event handlers reach.
#pragma once

#include <glibmm/exceptionhandler.h>

namespace quendrix {

// Call from inside a catch block only.
inline void reportError()
{
    Glib::exception_handlers_invoke();
}

}  // namespace quendrix
