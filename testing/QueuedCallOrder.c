/*
 * Preloaded into the test programs of the thread-sanitizer build, beside
 * ForkStart.c (scripts/sanitizer-tests.sh --thread builds both).
 *
 * A call queued to another thread's object (QMetaObject::invokeMethod with a
 * function) travels through Qt's event queue, whose lock lives in Qt's own
 * library, which is not built with the sanitizer: the sanitizer sees the
 * sender build the call and the receiver run it, but not the queue between
 * them, and takes the call's own data for a race. Each such call releases
 * one token here as it is queued; the test programs' application acquires it
 * before it delivers a queued call (testing/QueuedCallOrder.h), which is the
 * order the queue gives. Programs that are not the tests' (the test server,
 * ctest itself) have no sanitizer and pass through unchanged.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdbool.h>

static char token;
static void (*release_)(void *);
static void (*acquire_)(void *);

__attribute__((constructor)) static void findSanitizer(void)
{
    release_ = (void (*)(void *))dlsym(RTLD_DEFAULT, "__tsan_release");
    acquire_ = (void (*)(void *))dlsym(RTLD_DEFAULT, "__tsan_acquire");
}

/* bool QMetaObject::invokeMethodImpl(QObject *, QtPrivate::QSlotObjectBase *, Qt::ConnectionType, void *) */
bool _ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv(
    void *object, void *slot, int type, void *ret)
{
    static bool (*next)(void *, void *, int, void *);
    if (!next)
        next = (bool (*)(void *, void *, int, void *))dlsym(
            RTLD_NEXT, "_ZN11QMetaObject16invokeMethodImplEP7QObjectPN9QtPrivate15QSlotObjectBaseEN2Qt14ConnectionTypeEPv");
    if (release_)
        release_(&token);
    return next(object, slot, type, ret);
}

void pendrix_queued_call_delivered(void)
{
    if (acquire_)
        acquire_(&token);
}
