/*
 * Opens a library at run time and binds its named functions into the caller's pointer slots, all
 * of them or none. A second function checks whether a library is already in the process, without
 * loading it.
 */
#include "platform/SharedLibrary.h"

#include <dlfcn.h>
#include <link.h>

#include <cstring>

namespace px {

bool OpenSharedLibrary(const char *soname, std::span<const LibrarySymbol> symbols, QString *error)
{
    // Cleared first, so a failed open leaves every slot null.
    for (const LibrarySymbol &s : symbols)
        *s.slot = nullptr;
    void *handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        if (error)
            *error = QStringLiteral("Die Bibliothek %1 fehlt: %2")
                         .arg(QString::fromLatin1(soname), QString::fromLocal8Bit(dlerror()));
        return false;
    }
    for (const LibrarySymbol &s : symbols) {
        void *address = dlsym(handle, s.name);
        if (!address) {
            if (error)
                *error = QStringLiteral("Die Bibliothek %1 kennt %2 nicht (zu alt?)")
                             .arg(QString::fromLatin1(soname), QString::fromLatin1(s.name));
            // One missing function also clears the slots already bound.
            for (const LibrarySymbol &t : symbols)
                *t.slot = nullptr;
            // Kept open: a library once loaded may have started threads or
            // registered handlers that must not lose their code.
            return false;
        }
        *s.slot = address;
    }
    return true;
}

bool SharedLibraryLoaded(const char *soname)
{
    // RTLD_NOLOAD gives a handle only for an already loaded library; the reference it adds is
    // given back by dlclose below.
    void *handle = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
    if (!handle)
        return false;
    dlclose(handle);
    return true;
}

} // namespace px
