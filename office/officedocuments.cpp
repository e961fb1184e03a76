/*
 * Holds the backend override; backend() otherwise returns the program's LibreOffice office.
 */
#include "officedocuments.h"

#include "libreoffice.h"

namespace Office {

namespace {
Backend *g_backend = nullptr;
}

Backend &backend()
{
    return g_backend ? *g_backend : programOffice();
}

void setBackend(Backend *b)
{
    g_backend = b;
}

}  // namespace Office
