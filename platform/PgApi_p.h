/*
 * Keeps the PostgreSQL client library's functions as one list of names and turns that list into a
 * struct holding a function pointer for each. Each pointer takes its exact type from the library's
 * own declaration in libpq-fe.h, so a call through the struct is checked just as a direct call
 * would be. Code in the table layer reaches the library through the reference that libpq()
 * returns, not by calling the functions by name. When the library is missing, that call throws
 * instead of returning, so no caller ever holds a struct from a library that failed to open.
 */
#pragma once

// Internal to the table layer: the functions of the PostgreSQL client
// library, opened on the first connection to a server (SharedLibrary.h).

#include <libpq-fe.h>

// Each entry is passed to the macro given as X, so a single list feeds every expansion and the
// expansions cannot drift apart. Every name here must be declared in libpq-fe.h, because its
// field's type is taken from that declaration. To add a function, add an X(name) line; the last
// entry has no trailing backslash, and that ends the macro.
#define PX_PQ_FUNCTIONS(X)                                                                                            \
    X(PQconnectdbParams)                                                                                               \
    X(PQstatus)                                                                                                        \
    X(PQerrorMessage)                                                                                                  \
    X(PQfinish)                                                                                                        \
    X(PQreset)                                                                                                         \
    X(PQsetNoticeProcessor)                                                                                            \
    X(PQexec)                                                                                                          \
    X(PQexecParams)                                                                                                    \
    X(PQprepare)                                                                                                       \
    X(PQexecPrepared)                                                                                                  \
    X(PQresultStatus)                                                                                                  \
    X(PQresultErrorField)                                                                                              \
    X(PQresultErrorMessage)                                                                                            \
    X(PQntuples)                                                                                                       \
    X(PQcmdTuples)                                                                                                     \
    X(PQgetisnull)                                                                                                     \
    X(PQgetvalue)                                                                                                      \
    X(PQgetlength)                                                                                                     \
    X(PQftype)                                                                                                         \
    X(PQunescapeBytea)                                                                                                 \
    X(PQfreemem)                                                                                                       \
    X(PQclear)                                                                                                         \
    X(PQtransactionStatus)                                                                                             \
    X(PQenterPipelineMode)                                                                                             \
    X(PQexitPipelineMode)                                                                                              \
    X(PQpipelineSync)                                                                                                  \
    X(PQsendQueryParams)                                                                                               \
    X(PQsendQueryPrepared)                                                                                             \
    X(PQsendPrepare)                                                                                                   \
    X(PQgetResult)                                                                                                     \
    X(PQsendQuery)                                                                                                     \
    X(PQconsumeInput)                                                                                                  \
    X(PQisBusy)                                                                                                        \
    X(PQsocket)                                                                                                        \
    X(PQconnectStartParams)                                                                                            \
    X(PQconnectPoll)                                                                                                   \
    X(PQresetStart)                                                                                                    \
    X(PQresetPoll)                                                                                                     \
    X(PQsetErrorVerbosity)                                                                                             \
    X(PQconnectionNeedsPassword)                                                                                       \
    X(PQconnectionUsedPassword)                                                                                        \
    X(PQpipelineStatus)                                                                                                \
    X(PQgetCancel)                                                                                                     \
    X(PQcancel)                                                                                                        \
    X(PQfreeCancel)

namespace px {

// One field per function of the list above, each starting as nullptr. A field stays null until the
// library is opened and the field is filled, so only a PqApi obtained from libpq() should be
// called through.
struct PqApi
{
// decltype(&::f) is the pointer type of the library's declaration; for example, PQstatus becomes
// ConnStatusType (*)(const PGconn *), and a call such as api.PQstatus(conn) reads like the direct
// one. The :: is needed because inside the struct the bare name would refer to the field itself,
// which is being declared at that point.
#define PX_PQ_FIELD(f) decltype(&::f) f = nullptr;
    // Expands to one field per list entry, in list order; the #undef that follows keeps the helper
    // macro from leaking into files that include this header.
    PX_PQ_FUNCTIONS(PX_PQ_FIELD)
#undef PX_PQ_FIELD
};

// The client library's functions; the first call opens it. Throws the
// EngineError of an unreachable server, naming the library, when it is missing.
const PqApi &libpq();

} // namespace px
