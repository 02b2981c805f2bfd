// Preloaded into a run of the program: says on its error output each type of the toolkit
// registered off the process's main thread. The toolkit is the main thread's alone: its base
// widget type registered by two threads at once is refused, and every type made from it then
// waits forever for a registration that never ends.
#define _GNU_SOURCE
#include <dlfcn.h>
#include <glib-object.h>
#include <stdio.h>
#include <string.h>
#include <sys/syscall.h>
#include <unistd.h>

static void look(const gchar* name) {
    if (name && strncmp(name, "Gtk", 3) == 0 && syscall(SYS_gettid) != getpid())
        fprintf(stderr, "toolkit type %s registered off the main thread\n", name);
}

GType g_type_register_static(GType parent, const gchar* name, const GTypeInfo* info, GTypeFlags flags) {
    static GType (*next)(GType, const gchar*, const GTypeInfo*, GTypeFlags);
    if (!next) next = (GType(*)(GType, const gchar*, const GTypeInfo*, GTypeFlags))dlsym(RTLD_NEXT, "g_type_register_static");
    look(name);
    return next(parent, name, info, flags);
}

GType g_type_register_static_simple(GType parent, const gchar* name, guint classSize, GClassInitFunc classInit,
                                    guint instanceSize, GInstanceInitFunc instanceInit, GTypeFlags flags) {
    static GType (*next)(GType, const gchar*, guint, GClassInitFunc, guint, GInstanceInitFunc, GTypeFlags);
    if (!next)
        next = (GType(*)(GType, const gchar*, guint, GClassInitFunc, guint, GInstanceInitFunc, GTypeFlags))dlsym(
            RTLD_NEXT, "g_type_register_static_simple");
    look(name);
    return next(parent, name, classSize, classInit, instanceSize, instanceInit, flags);
}
