#pragma once

#include <QString>

#include <span>

// Libraries that only some commands need (the server engine, FTP upload,
// mail) are opened on their first use: a start with a local competition then
// loads neither them nor the dozens of libraries they pull in (TLS, Kerberos,
// LDAP, HTTP/2), which took about a fifth of the start-up.
namespace px {

struct LibrarySymbol
{
    const char *name;
    void **slot;
};

// Opens the library of `soname` for the rest of the process and fills each
// slot with its function of that name. False, with `error` naming the library
// and what is missing, when the library or one of the functions is not found;
// the slots are then left empty.
bool OpenSharedLibrary(const char *soname, std::span<const LibrarySymbol> symbols, QString *error);

// Whether a library of `soname` is loaded into this process.
bool SharedLibraryLoaded(const char *soname);

} // namespace px
